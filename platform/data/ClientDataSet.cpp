#include "platform/data/ClientDataSet.h"

#include <algorithm>

#include "platform/data/DataError.h"
#include "platform/data/Text.h"
#include "platform/data/Utf8.h"

namespace hlv {

// One stored row: its current values, the values it had when loaded (or at
// the last merge of the change log), and what the log holds for it. Only a
// modified row keeps its loaded values apart: an unmodified one still has
// them as its current values, and an inserted one has none, so loading a
// packet stores every value once.
struct TClientDataSet::Record {
    enum class Status { Unmodified, Inserted, Modified };
    PacketRow current;
    PacketRow original;  // only while Modified
    Status status = Status::Unmodified;
    std::uint64_t seq = 0;  // order of its change in the log

    const PacketRow& Loaded() const { return status == Status::Modified ? original : current; }
};

namespace {

// Order of index keys: nulls first, then by value.
int CompareValues(const Value& a, const Value& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    if (a.Raw().index() != b.Raw().index()) return a.Raw().index() < b.Raw().index() ? -1 : 1;
    if (a.IsString()) return a.AsString().compare(b.AsString()) < 0 ? -1 : (a.AsString() == b.AsString() ? 0 : 1);
    if (a.IsDouble()) return a.AsDouble() < b.AsDouble() ? -1 : (a.AsDouble() > b.AsDouble() ? 1 : 0);
    if (a.IsInteger()) return a.AsInteger() < b.AsInteger() ? -1 : (a.AsInteger() > b.AsInteger() ? 1 : 0);
    return a.AsDateTime() < b.AsDateTime() ? -1 : (a.AsDateTime() > b.AsDateTime() ? 1 : 0);
}

bool FitsType(const Value& v, TFieldType t) {
    switch (t) {
        case TFieldType::ftString: return v.IsString();
        case TFieldType::ftFloat: return v.IsDouble() || v.IsInteger();
        case TFieldType::ftDateTime: return v.IsDateTime();
        case TFieldType::ftInteger: return v.IsInteger();
    }
    return false;
}

}  // namespace

TClientDataSet::TClientDataSet(TComponent* owner, std::string name) : TDataSet(owner, std::move(name)) {}

TClientDataSet::~TClientDataSet() { DetachDataSources(); }

void TClientDataSet::Fire(const TDataSetNotifyEvent& e) {
    if (e) e(*this);
}

void TClientDataSet::CheckActive(const char* operation) const {
    if (!Active())
        throw EDatabaseError(ErrorPrefix() + "Cannot perform this operation (" + operation + ") on a closed dataset");
}

void TClientDataSet::CheckCanModify() const {
    if (ReadOnly()) throw EDatabaseError(ErrorPrefix() + "Cannot modify a read-only dataset");
}

// A before-event may itself have moved the set along (posted, closed,
// reloaded it); the operation it was asked about then cannot go on.
void TClientDataSet::CheckUnchangedBy(const char* operation, TDataSetState expected) const {
    if (State() != expected)
        throw EDatabaseError(ErrorPrefix() + operation + " abandoned: an event handler changed the state of the dataset");
}

// ---- fields and opening

TField& TClientDataSet::AddField(const std::string& name, TFieldType type, int size) {
    if (Active()) throw EDatabaseError(ErrorPrefix() + "Cannot add field '" + name + "' to an open dataset");
    if (name.empty()) throw EDatabaseError(ErrorPrefix() + "A field needs a name");
    if (FindField(name)) throw EDatabaseError(ErrorPrefix() + "Duplicate field name '" + name + "'");
    if (size < 0) throw EDatabaseError(ErrorPrefix() + "Field '" + name + "': negative size");
    PacketColumn col{name, type, type == TFieldType::ftString ? size : 0};
    TField& f = CreateField(name, type, col.size);
    fieldDefs_.push_back(std::move(col));
    return f;
}

void TClientDataSet::Open() {
    if (Active()) return;
    throw EDatabaseError(ErrorPrefix() + "Missing data packet: open the dataset with SetData or CreateDataSet");
}

void TClientDataSet::CreateDataSet() {
    if (fieldDefs_.empty()) throw EDatabaseError(ErrorPrefix() + "No fields defined: cannot create the dataset");
    const std::vector<int> keys = IndexFieldIndexes(indexName_);
    Close();
    if (Active()) return;  // a close handler reopened it
    OpenWith({}, keys);
}

std::vector<int> TClientDataSet::CheckPacket(const DataPacket& packet) const {
    // Everything is checked before anything is touched, so a refused packet
    // leaves the set (and the packet) as it was.
    std::vector<int> source(fieldDefs_.size());
    for (std::size_t f = 0; f < fieldDefs_.size(); ++f) {
        const PacketColumn& def = fieldDefs_[f];
        const int c = packet.ColumnIndex(def.name);
        if (c < 0) throw EDatabaseError(ErrorPrefix() + "The data packet lacks the field '" + def.name + "'");
        const TFieldType t = packet.columns[static_cast<std::size_t>(c)].type;
        const bool compatible = t == def.type || (def.type == TFieldType::ftFloat && t == TFieldType::ftInteger);
        if (!compatible)
            throw EDatabaseError(ErrorPrefix() + "Field '" + def.name + "' is of type " + FieldTypeName(def.type) +
                                 " but the data packet carries it as " + FieldTypeName(t));
        source[f] = c;
    }
    for (std::size_t r = 0; r < packet.rows.size(); ++r) {
        const PacketRow& in = packet.rows[r];
        if (in.size() != packet.columns.size())
            throw EDatabaseError(ErrorPrefix() + "Row " + std::to_string(r) + " of the data packet has " +
                                 std::to_string(in.size()) + " values for " + std::to_string(packet.columns.size()) +
                                 " columns");
        for (std::size_t f = 0; f < fieldDefs_.size(); ++f) {
            const PacketColumn& def = fieldDefs_[f];
            const Value& v = in[static_cast<std::size_t>(source[f])];
            if (!v.IsNull() && !FitsType(v, def.type))
                throw EDatabaseError(ErrorPrefix() + "Row " + std::to_string(r) + " of the data packet: field '" +
                                     def.name + "' holds a value of another type");
            if (v.IsString() && def.size > 0 && Utf8Length(v.AsString()) > static_cast<std::size_t>(def.size))
                throw EDatabaseError(ErrorPrefix() + "Row " + std::to_string(r) + " of the data packet: field '" +
                                     def.name + "' is longer than " + std::to_string(def.size) + " characters");
        }
    }
    return source;
}

void TClientDataSet::SetData(const DataPacket& packet) {
    if (fieldDefs_.empty()) throw EDatabaseError(ErrorPrefix() + "No fields defined: cannot load a data packet");
    const std::vector<int> keys = IndexFieldIndexes(indexName_);
    const std::vector<int> source = CheckPacket(packet);
    std::vector<std::unique_ptr<Record>> rows;
    rows.reserve(packet.rows.size());
    for (const PacketRow& in : packet.rows) {
        auto rec = std::make_unique<Record>();
        rec->current.reserve(fieldDefs_.size());
        for (std::size_t f = 0; f < fieldDefs_.size(); ++f) {
            const Value& v = in[static_cast<std::size_t>(source[f])];
            if (v.IsInteger() && fieldDefs_[f].type == TFieldType::ftFloat)
                rec->current.emplace_back(static_cast<double>(v.AsInteger()));
            else
                rec->current.push_back(v);
        }
        rows.push_back(std::move(rec));
    }
    Close();
    if (Active()) return;  // a close handler reopened it
    OpenWith(std::move(rows), keys);
}

void TClientDataSet::SetData(DataPacket&& packet) {
    if (fieldDefs_.empty()) throw EDatabaseError(ErrorPrefix() + "No fields defined: cannot load a data packet");
    const std::vector<int> keys = IndexFieldIndexes(indexName_);
    const std::vector<int> source = CheckPacket(packet);
    // A packet of exactly the declared columns in their order gives its rows whole.
    bool sameColumns = packet.columns.size() == fieldDefs_.size();
    for (std::size_t f = 0; sameColumns && f < source.size(); ++f) sameColumns = source[f] == static_cast<int>(f);
    std::vector<std::unique_ptr<Record>> rows;
    rows.reserve(packet.rows.size());
    for (PacketRow& in : packet.rows) {
        auto rec = std::make_unique<Record>();
        if (sameColumns) {
            rec->current = std::move(in);
        } else {
            rec->current.reserve(fieldDefs_.size());
            for (std::size_t f = 0; f < fieldDefs_.size(); ++f)
                rec->current.push_back(std::move(in[static_cast<std::size_t>(source[f])]));
        }
        for (std::size_t f = 0; f < fieldDefs_.size(); ++f) {
            Value& v = rec->current[f];
            if (v.IsInteger() && fieldDefs_[f].type == TFieldType::ftFloat) v = static_cast<double>(v.AsInteger());
        }
        rows.push_back(std::move(rec));
    }
    packet.rows.clear();
    Close();
    if (Active()) return;  // a close handler reopened it
    OpenWith(std::move(rows), keys);
}

void TClientDataSet::OpenWith(std::vector<std::unique_ptr<Record>> rows, const std::vector<int>& keys) {
    Fire(BeforeOpen);
    if (Active()) return;
    rows_ = std::move(rows);
    deleted_.clear();
    nextSeq_ = 1;
    SortView(keys);
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    buffer_.clear();
    editing_ = nullptr;
    SetModified(false);
    SetState(dsBrowse);
    Fire(AfterOpen);
    if (Active() && !IsEmpty()) Fire(AfterScroll);
}

void TClientDataSet::Close() {
    if (!Active()) return;
    Fire(BeforeClose);
    if (!Active()) return;
    DropOpenRow();
    rows_.clear();
    view_.clear();
    deleted_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    SetState(dsInactive);
    Fire(AfterClose);
}

void TClientDataSet::DropOpenRow() {
    buffer_.clear();
    editing_ = nullptr;
    SetModified(false);
}

DataPacket TClientDataSet::Data() const {
    DataPacket p;
    p.columns = fieldDefs_;
    if (!Active()) return p;
    p.rows.reserve(view_.size());
    for (const Record* r : view_) p.rows.push_back(r->current);
    return p;
}

// ---- change log

ChangePacket TClientDataSet::Delta() const {
    ChangePacket p;
    p.columns = fieldDefs_;
    std::vector<const Record*> inserted, modified;
    for (const auto& r : rows_) {
        if (r->status == Record::Status::Inserted) inserted.push_back(r.get());
        else if (r->status == Record::Status::Modified) modified.push_back(r.get());
    }
    const auto bySeq = [](const Record* a, const Record* b) { return a->seq < b->seq; };
    std::sort(inserted.begin(), inserted.end(), bySeq);
    std::sort(modified.begin(), modified.end(), bySeq);
    for (const Record* r : inserted) p.inserted.push_back(r->current);
    for (const DeletedRow& d : deleted_) p.deleted.push_back(d.original);
    for (const Record* r : modified) p.modified.push_back({r->original, r->current});
    return p;
}

int TClientDataSet::ChangeCount() const {
    std::size_t n = deleted_.size();
    for (const auto& r : rows_)
        if (r->status != Record::Status::Unmodified) ++n;
    return static_cast<int>(n);
}

void TClientDataSet::MergeChangeLog() {
    for (auto& r : rows_) {
        r->original.clear();
        r->status = Record::Status::Unmodified;
    }
    deleted_.clear();
}

// ---- sort orders

void TClientDataSet::AddIndex(const std::string& name, const std::string& fields) {
    if (name.empty()) throw EDatabaseError(ErrorPrefix() + "An index needs a name");
    for (const Index& i : indexes_)
        if (SameText(i.name, name)) throw EDatabaseError(ErrorPrefix() + "Duplicate index name '" + name + "'");
    if (Trim(fields).empty()) throw EDatabaseError(ErrorPrefix() + "Index '" + name + "' has no fields");
    indexes_.push_back({name, fields});
    if (Active() && SameText(name, indexName_)) SetIndexName(indexName_);
}

std::vector<int> TClientDataSet::IndexFieldIndexes(const std::string& indexName) const {
    std::vector<int> keys;
    if (indexName.empty()) return keys;
    const Index* index = nullptr;
    for (const Index& i : indexes_)
        if (SameText(i.name, indexName)) index = &i;
    if (!index) throw EDatabaseError(ErrorPrefix() + "Index '" + indexName + "' not found");
    std::size_t start = 0;
    for (;;) {
        const auto sep = index->fields.find(';', start);
        const std::string name =
            Trim(index->fields.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (!name.empty()) keys.push_back(FieldByName(name).Index());
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return keys;
}

void TClientDataSet::SetIndexName(const std::string& name) {
    if (!Active()) {
        indexName_ = name;  // checked when the set opens
        return;
    }
    const std::vector<int> keys = IndexFieldIndexes(name);
    CheckBrowseMode();
    Record* current = cur_ >= 0 ? view_[static_cast<std::size_t>(cur_)] : nullptr;
    indexName_ = name;
    SortView(keys);
    cur_ = PositionOf(current);
    NotifyDataSetChanged();
}

void TClientDataSet::SortView(const std::vector<int>& keys) {
    view_.clear();
    view_.reserve(rows_.size());
    for (const auto& r : rows_) view_.push_back(r.get());
    if (keys.empty()) return;
    std::stable_sort(view_.begin(), view_.end(), [&keys](const Record* a, const Record* b) {
        for (int k : keys) {
            const int c = CompareValues(a->current[static_cast<std::size_t>(k)], b->current[static_cast<std::size_t>(k)]);
            if (c != 0) return c < 0;
        }
        return false;
    });
}

int TClientDataSet::PositionOf(const Record* r) const {
    if (!r) return view_.empty() ? -1 : 0;
    const auto it = std::find(view_.begin(), view_.end(), r);
    return it == view_.end() ? (view_.empty() ? -1 : 0) : static_cast<int>(it - view_.begin());
}

// ---- reading and writing the current row

const PacketRow* TClientDataSet::RowAtDisplayRow(int row) const {
    if (!Active()) return nullptr;
    if (row < 0) {  // the current row
        if (State() == dsEdit || State() == dsInsert) return &buffer_;
        return cur_ >= 0 && cur_ < static_cast<int>(view_.size()) ? &view_[static_cast<std::size_t>(cur_)]->current
                                                                  : nullptr;
    }
    if (State() == dsInsert) {
        if (row == cur_) return &buffer_;
        if (row > cur_) --row;
    } else if (State() == dsEdit && row == cur_) {
        return &buffer_;
    }
    return row < static_cast<int>(view_.size()) ? &view_[static_cast<std::size_t>(row)]->current : nullptr;
}

Value TClientDataSet::ReadFieldValue(const TField& f) const {
    const PacketRow* row = RowAtDisplayRow(DisplayRecordOverride());
    const auto i = static_cast<std::size_t>(f.Index());
    return row && i < row->size() ? (*row)[i] : Value();
}

Value TClientDataSet::ReadOldFieldValue(const TField& f) const {
    const auto i = static_cast<std::size_t>(f.Index());
    switch (State()) {
        case dsInactive:
        case dsInsert: return Value();
        case dsEdit: return editing_->current[i];
        case dsBrowse: break;
    }
    return cur_ >= 0 ? view_[static_cast<std::size_t>(cur_)]->current[i] : Value();
}

void TClientDataSet::WriteFieldValue(const TField& f, const Value& v) {
    buffer_[static_cast<std::size_t>(f.Index())] = v;
}

// ---- navigation

bool TClientDataSet::IsEmpty() const { return !Active() || view_.empty(); }
int TClientDataSet::RecordCount() const { return Active() ? static_cast<int>(view_.size()) : 0; }

int TClientDataSet::DisplayRowCount() const {
    if (!Active()) return 0;
    return static_cast<int>(view_.size()) + (State() == dsInsert ? 1 : 0);
}

int TClientDataSet::ActiveRow() const {
    if (!Active()) return -1;
    if (State() == dsInsert) return cur_;
    return view_.empty() ? -1 : cur_;
}

int TClientDataSet::RecNo() const { return ActiveRow() + 1; }

void TClientDataSet::ScrollTo(int target, bool bof, bool eof) {
    const bool moved = target != cur_;
    cur_ = target;
    bof_ = bof;
    eof_ = eof;
    if (moved) NotifyScrolled();
    Fire(AfterScroll);
}

void TClientDataSet::First() {
    CheckActive("First");
    CheckBrowseMode();
    Fire(BeforeScroll);
    CheckUnchangedBy("First", dsBrowse);
    ScrollTo(view_.empty() ? -1 : 0, true, view_.empty());
}

void TClientDataSet::Last() {
    CheckActive("Last");
    CheckBrowseMode();
    Fire(BeforeScroll);
    CheckUnchangedBy("Last", dsBrowse);
    ScrollTo(static_cast<int>(view_.size()) - 1, view_.empty(), true);
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }

int TClientDataSet::MoveBy(int distance) {
    CheckActive("MoveBy");
    CheckBrowseMode();
    Fire(BeforeScroll);
    CheckUnchangedBy("MoveBy", dsBrowse);
    const int n = static_cast<int>(view_.size());
    int target = cur_;
    bool bof = bof_, eof = eof_;
    if (n == 0) {
        bof = eof = true;
    } else if (distance > 0 && !eof_) {
        target = std::min(cur_ + distance, n - 1);
        bof = false;
        eof = target - cur_ < distance;
    } else if (distance < 0 && !bof_) {
        target = std::max(cur_ + distance, 0);
        eof = false;
        bof = cur_ - target < -distance;
    }
    const int moved = target - cur_;
    ScrollTo(target, bof, eof);
    return moved;
}

void TClientDataSet::SetRecNo(int n) {
    CheckActive("RecNo");
    CheckBrowseMode();
    if (n < 1 || n > static_cast<int>(view_.size()))
        throw EDatabaseError(ErrorPrefix() + "Record number " + std::to_string(n) + " out of range (1.." +
                             std::to_string(view_.size()) + ")");
    if (n - 1 == cur_) return;
    Fire(BeforeScroll);
    CheckUnchangedBy("RecNo", dsBrowse);
    ScrollTo(n - 1, false, false);
}

// ---- editing

void TClientDataSet::Insert() { InsertRow(false); }
void TClientDataSet::Append() { InsertRow(true); }

void TClientDataSet::InsertRow(bool append) {
    const char* op = append ? "Append" : "Insert";
    CheckActive(op);
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    CheckUnchangedBy(op, dsBrowse);
    Fire(BeforeScroll);
    CheckUnchangedBy(op, dsBrowse);

    const int previous = cur_;
    const bool prevBof = bof_, prevEof = eof_;
    insertPrevCur_ = previous;
    cur_ = append || view_.empty() ? static_cast<int>(view_.size()) : std::max(cur_, 0);
    bof_ = eof_ = false;
    buffer_.assign(fieldDefs_.size(), Value());
    editing_ = nullptr;
    SetModified(false);
    SetState(dsInsert);
    try {
        Fire(OnNewRecord);
    } catch (...) {
        if (State() == dsInsert) {
            cur_ = previous;
            bof_ = prevBof;
            eof_ = prevEof;
            DropOpenRow();
            SetState(dsBrowse);
            NotifyDataSetChanged();
        }
        throw;
    }
    // The new row's defaults are not the user's changes.
    SetModified(false);
    NotifyDataSetChanged();
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TClientDataSet::Edit() {
    CheckActive("Edit");
    if (State() == dsEdit || State() == dsInsert) return;
    if (view_.empty()) {
        Insert();
        return;
    }
    CheckCanModify();
    Fire(BeforeEdit);
    CheckUnchangedBy("Edit", dsBrowse);
    if (view_.empty()) throw EDatabaseError(ErrorPrefix() + "Edit abandoned: the dataset became empty");
    if (cur_ < 0) cur_ = 0;
    editing_ = view_[static_cast<std::size_t>(cur_)];
    buffer_ = editing_->current;
    SetModified(false);
    SetState(dsEdit);
    NotifyRecordChanged(nullptr);
    Fire(AfterEdit);
}

void TClientDataSet::Post() {
    CheckActive("Post");
    if (State() == dsBrowse) return;
    NotifyUpdateData();  // a cell editor writes its text first
    if (State() != dsEdit && State() != dsInsert) return;
    Fire(BeforePost);
    if (State() != dsEdit && State() != dsInsert) return;  // the handler closed the row itself
    const std::vector<int> keys = IndexFieldIndexes(indexName_);

    Record* rec = nullptr;
    if (State() == dsInsert) {
        auto fresh = std::make_unique<Record>();
        fresh->current = buffer_;
        if (LogChanges()) {
            fresh->status = Record::Status::Inserted;
            fresh->seq = nextSeq_++;
        }
        rec = fresh.get();
        // In the packet order the new row goes before the row it was inserted at.
        auto at = rows_.end();
        if (cur_ >= 0 && cur_ < static_cast<int>(view_.size())) {
            const Record* before = view_[static_cast<std::size_t>(cur_)];
            at = std::find_if(rows_.begin(), rows_.end(), [before](const auto& r) { return r.get() == before; });
        }
        rows_.insert(at, std::move(fresh));
    } else {
        rec = editing_;
        if (rec->current != buffer_) {
            if (rec->status == Record::Status::Unmodified && LogChanges()) {
                rec->original = std::move(rec->current);  // its loaded values, kept apart from now on
                rec->status = Record::Status::Modified;
                rec->seq = nextSeq_++;
            }
            rec->current = buffer_;
            if (rec->status == Record::Status::Modified && rec->current == rec->original) {
                rec->status = Record::Status::Unmodified;  // edited back to its loaded values
                rec->original.clear();
            }
        }
    }
    SortView(keys);
    cur_ = PositionOf(rec);
    bof_ = eof_ = false;
    DropOpenRow();
    SetState(dsBrowse);
    NotifyDataSetChanged();
    Fire(AfterPost);
}

void TClientDataSet::Cancel() {
    if (State() != dsEdit && State() != dsInsert) return;
    Fire(BeforeCancel);
    if (State() != dsEdit && State() != dsInsert) return;
    if (State() == dsInsert) {
        const int n = static_cast<int>(view_.size());
        cur_ = insertPrevCur_ >= 0 && insertPrevCur_ < n ? insertPrevCur_ : n - 1;
        bof_ = false;
        eof_ = n == 0;
    }
    DropOpenRow();
    SetState(dsBrowse);
    NotifyDataSetChanged();
    Fire(AfterCancel);
}

void TClientDataSet::Delete() {
    CheckActive("Delete");
    if (State() == dsInsert) {
        Cancel();
        return;
    }
    if (view_.empty()) throw EDatabaseError(ErrorPrefix() + "Cannot perform this operation on an empty dataset");
    CheckCanModify();
    const TDataSetState before = State();
    Fire(BeforeDelete);
    CheckUnchangedBy("Delete", before);
    Fire(BeforeScroll);
    CheckUnchangedBy("Delete", before);
    if (view_.empty() || cur_ < 0) throw EDatabaseError(ErrorPrefix() + "Delete abandoned: the dataset became empty");

    Record* rec = State() == dsEdit ? editing_ : view_[static_cast<std::size_t>(cur_)];
    if (rec->status != Record::Status::Inserted && LogChanges())
        deleted_.push_back({rec->Loaded(), nextSeq_++});
    view_.erase(std::find(view_.begin(), view_.end(), rec));
    rows_.erase(std::find_if(rows_.begin(), rows_.end(), [rec](const auto& r) { return r.get() == rec; }));
    const int n = static_cast<int>(view_.size());
    cur_ = n == 0 ? -1 : std::min(cur_, n - 1);
    bof_ = eof_ = n == 0;
    DropOpenRow();
    SetState(dsBrowse);
    NotifyDataSetChanged();
    Fire(AfterDelete);
    Fire(AfterScroll);
}

}  // namespace hlv
