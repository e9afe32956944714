#pragma once
// The data set as data-aware controls and screens see it: state, fields,
// navigation and editing, and the notifications its data sources pass to the
// controls. TClientDataSet (ClientDataSet.h) is the in-memory implementation.
//
// Rows for controls: a grid shows DisplayRowCount() rows, the stored records
// in the set's order plus, in insert state, the row being inserted at its
// place; ActiveRow() is the current one (0-based). To read another row than
// the current one (drawing a grid) make a TDisplayRecord: while it lives,
// every field of the set reads that row, and no cursor moves and no event runs.

#include <memory>
#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/Field.h"
#include "platform/data/Value.h"
#include "platform/data/Export.h"

namespace hlv {

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// "dsInactive", "dsBrowse", "dsEdit", "dsInsert".
HLV_DATA_API const char* DataSetStateName(TDataSetState s);

class HLV_DATA_API TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner = nullptr, std::string name = {});
    ~TDataSet() override;

    // ---- fields, in their declared order
    const std::vector<TField*>& Fields() const { return fieldPtrs_; }
    int FieldCount() const { return static_cast<int>(fieldPtrs_.size()); }
    // The field of that name (case-insensitive), or null.
    TField* FindField(const std::string& name) const;
    // The field of that name; EDatabaseError "<set>: Field 'X' not found" otherwise.
    TField& FieldByName(const std::string& name) const;

    // ---- state
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active);
    virtual void Open() = 0;
    virtual void Close() = 0;

    // ---- navigation (an open row is first posted when modified, cancelled
    // otherwise, as CheckBrowseMode does)
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    // Moves up to `distance` rows (negative: back); returns the rows moved.
    virtual int MoveBy(int distance) = 0;
    virtual bool Bof() const = 0;
    virtual bool Eof() const = 0;
    // True when closed or without rows (a row being inserted does not count).
    virtual bool IsEmpty() const = 0;
    // Stored rows (a row being inserted does not count); 0 when closed.
    virtual int RecordCount() const = 0;
    // 1-based position of the current row (in insert state: of the row being
    // inserted); 0 when there is none.
    virtual int RecNo() const = 0;
    // Moves to row n (1..RecordCount) with the scroll events; EDatabaseError otherwise.
    virtual void SetRecNo(int n) = 0;

    // ---- editing
    virtual void Insert() = 0;
    virtual void Append() = 0;
    virtual void Edit() = 0;
    virtual void Post() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;
    // Posts an open row when it was modified, cancels it otherwise; nothing in
    // browse state. Controls are first asked to commit their input.
    void CheckBrowseMode();
    // Commits the controls' input (an open row stays open) and shows the data again.
    virtual void Refresh();
    // Some field was written since the row's edit or insert began (the
    // new-record defaults do not count).
    bool Modified() const { return modified_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    // Open and not read-only.
    bool CanModify() const { return Active() && !readOnly_; }

    // ---- rows for controls (see the top of the file)
    virtual int DisplayRowCount() const = 0;
    // Index of the current row among the display rows; -1 when there is none.
    virtual int ActiveRow() const = 0;

    // ---- controls: while disabled, data sources and controls are not told
    // of changes; the last EnableControls tells them once.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // The data sources that show this set (for tools and tests).
    const std::vector<TDataSource*>& DataSources() const { return dataSources_; }

protected:
    // ---- for implementations
    // "<name>: " for error messages ("" for an unnamed set).
    std::string ErrorPrefix() const;
    // Tells the data sources the set is going; a derived set calls it first
    // in its destructor, while it can still answer the controls.
    void DetachDataSources();
    TField& CreateField(const std::string& name, TFieldType type, int size);
    void SetState(TDataSetState s);  // tells the data sources on a change
    void SetModified(bool m) { modified_ = m; }
    void NotifyDataSetChanged();
    void NotifyScrolled();
    void NotifyRecordChanged(TField* field);
    // Asks the controls to commit pending input to the fields (before a post).
    void NotifyUpdateData();
    // The display row a TDisplayRecord asks for, or -1.
    int DisplayRecordOverride() const { return displayOverride_; }

    // The value of the field in the row being read (see TDisplayRecord).
    virtual hlv::Value ReadFieldValue(const TField& f) const = 0;
    // The value of the field when the current row's edit began.
    virtual hlv::Value ReadOldFieldValue(const TField& f) const = 0;
    // Stores an already converted and validated value in the edit buffer.
    virtual void WriteFieldValue(const TField& f, const hlv::Value& v) = 0;

    std::vector<std::unique_ptr<TField>> fields_;

private:
    friend class TField;
    friend class TDataSource;
    friend class TDisplayRecord;

    void SetFieldValue(TField& f, const hlv::Value& v);
    bool NotifyFocusField(TField& f);
    void AddDataSource(TDataSource* ds);
    void RemoveDataSource(TDataSource* ds);
    template <class F>
    void ForEachDataSource(F&& f);

    std::vector<TField*> fieldPtrs_;
    std::vector<TDataSource*> dataSources_;
    TDataSetState state_ = dsInactive;
    bool modified_ = false;
    bool readOnly_ = false;
    int displayOverride_ = -1;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    TDataSetState stateWhenDisabled_ = dsInactive;
};

// While it lives, the fields of the set read display row `row` (see the top
// of the file). Nests; an index out of range reads as null.
class HLV_DATA_API TDisplayRecord {
public:
    TDisplayRecord(TDataSet& ds, int row) : ds_(ds), previous_(ds.displayOverride_) { ds.displayOverride_ = row; }
    ~TDisplayRecord() { ds_.displayOverride_ = previous_; }
    TDisplayRecord(const TDisplayRecord&) = delete;
    TDisplayRecord& operator=(const TDisplayRecord&) = delete;

private:
    TDataSet& ds_;
    int previous_;
};

}  // namespace hlv
