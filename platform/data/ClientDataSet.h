#pragma once
// An in-memory data set filled whole from a data packet, with declared
// fields, named sort orders and a change log that it hands back as a change
// packet. Its operations run their events in the classic order:
//
//   Insert / Append  [post or cancel an open row] BeforeInsert, BeforeScroll,
//                    (state dsInsert) OnNewRecord, AfterInsert, AfterScroll
//   Edit             (browse) BeforeEdit, (state dsEdit) AfterEdit; nothing
//                    when a row is already open; on an empty set, Insert
//   Post             controls commit their input, then in edit or insert
//                    state: BeforePost, (store, state dsBrowse) AfterPost;
//                    nothing in browse state
//   Cancel           in edit or insert state: BeforeCancel, (state dsBrowse)
//                    AfterCancel
//   Delete           in insert state: Cancel; otherwise BeforeDelete,
//                    BeforeScroll, (delete, state dsBrowse) AfterDelete,
//                    AfterScroll (an edited row is deleted with its edit dropped)
//   First, Next ...  [post or cancel an open row] BeforeScroll, (move) AfterScroll
//   SetData          (open: Close first) BeforeOpen, (content, state
//                    dsBrowse on the first row) AfterOpen, AfterScroll when
//                    there are rows; CreateDataSet the same, empty
//   Close            BeforeClose, (an open row dropped, content gone, state
//                    dsInactive) AfterClose
//
// An exception from a before-event (EAbort from Abort() for a silent one)
// cancels the operation: state, current row and values stay as they were.
// An exception from OnNewRecord cancels the insert. "Post or cancel an open
// row" is CheckBrowseMode: post when a field was written, cancel otherwise.
//
// Sort order: with IndexName set, rows are kept in the order of the index
// fields (nulls first): after SetData, and after every post of an inserted or
// edited row (the posted row stays current at its new place). A row being
// inserted shows before the row that was current (Append: at the end) until
// it is posted. Without an index, rows keep the packet's order and a new row
// stays where it was inserted.
//
// Change log (LogChanges on by default): Delta() holds one entry per changed
// row since the last MergeChangeLog: an inserted row with its current values
// (also when edited after its post); a modified row with its values as
// loaded (or as of the last merge) and its current ones; a deleted row with
// its values as loaded. A row inserted and then deleted leaves nothing; a
// post that changes no value of a row logs nothing. The log stays as it is
// until MergeChangeLog, SetData, CreateDataSet or Close.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/Packet.h"
#include "platform/data/Export.h"

namespace hlv {

class TClientDataSet;

using TDataSetNotifyEvent = std::function<void(TClientDataSet& DataSet)>;

class HLV_DATA_API TClientDataSet : public TDataSet {
public:
    explicit TClientDataSet(TComponent* owner = nullptr, std::string name = {});
    ~TClientDataSet() override;

    // ---- declared fields (only while closed; EDatabaseError otherwise or
    // for a duplicate name). size: maximum characters of a text field, 0 for
    // no limit; ignored for the other types.
    TField& AddField(const std::string& name, TFieldType type, int size = 0);
    // The declared fields as packet columns, in order.
    const std::vector<PacketColumn>& FieldDefs() const { return fieldDefs_; }

    // ---- opening and content
    // Opens empty with the declared fields (EDatabaseError when there are none).
    void CreateDataSet();
    // Replaces the whole content with the packet's rows and opens the set in
    // browse state on its first row. The packet must carry every declared
    // field (by name, case-insensitive) with a compatible type (the same
    // type; an integer column also fits a number field) and texts within the
    // field sizes; other columns are ignored. Otherwise EDatabaseError naming
    // the field, and the set keeps what it had (a closed set stays closed).
    // The change log is emptied.
    void SetData(const DataPacket& packet);
    // The same, moving the packet's values into the set instead of copying
    // them. A refused packet is left as it was; a loaded one without rows.
    void SetData(DataPacket&& packet);
    // The stored rows in the current order, in the declared columns (an open
    // row's unposted values are not included); no rows when closed.
    DataPacket Data() const;
    // Open without a packet is not possible: EDatabaseError (use SetData or CreateDataSet).
    void Open() override;
    // Drops the content, an open row and the change log.
    void Close() override;

    // ---- change log
    ChangePacket Delta() const;
    int ChangeCount() const;
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool v) { logChanges_ = v; }
    // The current rows become the original ones; the log is emptied.
    void MergeChangeLog();

    // ---- sort orders. fields: names separated by ';' ("IDENTRSAIDOP;CDTIPOOPER").
    void AddIndex(const std::string& name, const std::string& fields);
    const std::string& IndexName() const { return indexName_; }
    // Sorts by the named index ("" for the packet order); EDatabaseError for
    // an unknown index or an index field that does not exist.
    void SetIndexName(const std::string& name);

    // ---- TDataSet
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    int MoveBy(int distance) override;
    bool Bof() const override { return bof_; }
    bool Eof() const override { return eof_; }
    bool IsEmpty() const override;
    int RecordCount() const override;
    int RecNo() const override;
    void SetRecNo(int n) override;
    void Insert() override;
    void Append() override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;
    int DisplayRowCount() const override;
    int ActiveRow() const override;

    // ---- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord;
    TDataSetNotifyEvent BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;

protected:
    hlv::Value ReadFieldValue(const TField& f) const override;
    hlv::Value ReadOldFieldValue(const TField& f) const override;
    void WriteFieldValue(const TField& f, const hlv::Value& v) override;

private:
    struct Record;
    struct Index {
        std::string name;
        std::string fields;
    };

    void Fire(const TDataSetNotifyEvent& e);
    void CheckActive(const char* operation) const;
    void CheckCanModify() const;
    void CheckUnchangedBy(const char* operation, TDataSetState expected) const;
    void InsertRow(bool append);
    void ScrollTo(int target, bool bof, bool eof);
    std::vector<int> IndexFieldIndexes(const std::string& indexName) const;
    void SortView(const std::vector<int>& keys);
    void OpenWith(std::vector<std::unique_ptr<Record>> rows, const std::vector<int>& keys);
    // For each declared field, the packet's column that carries it; throws
    // EDatabaseError for a packet that does not fit (see SetData).
    std::vector<int> CheckPacket(const DataPacket& packet) const;
    void DropOpenRow();
    const PacketRow* RowAtDisplayRow(int row) const;
    int PositionOf(const Record* r) const;

    std::vector<PacketColumn> fieldDefs_;
    std::vector<Index> indexes_;
    std::string indexName_;
    bool logChanges_ = true;

    // Rows in packet (natural) order, and in the current index order.
    std::vector<std::unique_ptr<Record>> rows_;
    std::vector<Record*> view_;
    // Deleted rows that were loaded: their original values, in deletion order.
    struct DeletedRow {
        PacketRow original;
        std::uint64_t seq;
    };
    std::vector<DeletedRow> deleted_;
    std::uint64_t nextSeq_ = 1;

    int cur_ = -1;  // index in view_ of the current row; in insert state, where the new row shows
    bool bof_ = true;
    bool eof_ = true;
    PacketRow buffer_;            // the open row's values in edit and insert state
    Record* editing_ = nullptr;   // the stored row being edited
    int insertPrevCur_ = -1;      // the current row before an insert, for its cancel
};

}  // namespace hlv
