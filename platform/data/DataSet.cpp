#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/Text.h"
#include "platform/data/Utf8.h"

namespace hlv {

const char* DataSetStateName(TDataSetState s) {
    switch (s) {
        case dsInactive: return "dsInactive";
        case dsBrowse: return "dsBrowse";
        case dsEdit: return "dsEdit";
        case dsInsert: return "dsInsert";
    }
    return "unknown";
}

TDataSet::TDataSet(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TDataSet::~TDataSet() { DetachDataSources(); }

void TDataSet::DetachDataSources() {
    const auto sources = dataSources_;
    dataSources_.clear();
    for (TDataSource* ds : sources) ds->DataSetDestroying();
}

std::string TDataSet::ErrorPrefix() const { return Name().empty() ? std::string() : Name() + ": "; }

TField* TDataSet::FindField(const std::string& name) const {
    for (TField* f : fieldPtrs_)
        if (SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError(ErrorPrefix() + "Field '" + name + "' not found");
}

TField& TDataSet::CreateField(const std::string& name, TFieldType type, int size) {
    fields_.push_back(std::make_unique<TField>(*this, name, type, size, static_cast<int>(fields_.size())));
    fieldPtrs_.push_back(fields_.back().get());
    return *fields_.back();
}

void TDataSet::SetActive(bool active) {
    if (active) Open();
    else Close();
}

void TDataSet::CheckBrowseMode() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    NotifyUpdateData();
    if (state_ != dsEdit && state_ != dsInsert) return;
    if (modified_) Post();
    else Cancel();
}

void TDataSet::Refresh() {
    if (!Active()) throw EDatabaseError(ErrorPrefix() + "Cannot perform this operation on a closed dataset");
    if (state_ == dsEdit || state_ == dsInsert) NotifyUpdateData();
    NotifyDataSetChanged();
}

void TDataSet::SetFieldValue(TField& f, const hlv::Value& v) {
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError(ErrorPrefix() + "Dataset not in edit or insert mode (field '" + f.FieldName() + "')");
    if (f.ReadOnly()) throw EDatabaseError(ErrorPrefix() + "Field '" + f.FieldName() + "' cannot be modified");
    const hlv::Value value = f.Coerce(v);
    // Refused here rather than when the change packet is sent.
    if (value.IsString() && !IsValidUtf8(value.AsString()))
        throw EDatabaseError(ErrorPrefix() + "Value of field '" + f.FieldName() + "' is not valid UTF-8 text");
    if (value.IsString() && f.Size() > 0 && Utf8Length(value.AsString()) > static_cast<std::size_t>(f.Size()))
        throw EDatabaseError(ErrorPrefix() + "Value of field '" + f.FieldName() + "' is longer than " +
                             std::to_string(f.Size()) + " characters");
    if (f.OnValidate) {
        // While the handler runs, the field reads as the value being stored.
        struct Restore {
            TField& field;
            std::optional<hlv::Value> previous;
            ~Restore() { field.validating_ = std::move(previous); }
        } restore{f, f.validating_};
        f.validating_ = value;
        f.OnValidate(f);
    }
    // A handler that closed the row leaves nothing to store the value in.
    if (state_ != dsEdit && state_ != dsInsert) return;
    WriteFieldValue(f, value);
    modified_ = true;
    if (f.OnChange) f.OnChange(f);
    NotifyRecordChanged(&f);
}

template <class F>
void TDataSet::ForEachDataSource(F&& f) {
    // A handler may detach a data source while the others are told.
    const auto sources = dataSources_;
    for (TDataSource* ds : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), ds) != dataSources_.end()) f(*ds);
}

void TDataSet::SetState(TDataSetState s) {
    if (s == state_) return;
    const TDataSetState old = state_;
    state_ = s;
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    const bool activeChanged = (old == dsInactive) != (s == dsInactive);
    const bool editingChanged = (old == dsEdit || old == dsInsert) != (s == dsEdit || s == dsInsert);
    ForEachDataSource([&](TDataSource& ds) { ds.StateChanged(activeChanged, editingChanged); });
}

void TDataSet::NotifyDataSetChanged() {
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    ForEachDataSource([](TDataSource& ds) { ds.DataSetChanged(); });
}

void TDataSet::NotifyScrolled() {
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    ForEachDataSource([](TDataSource& ds) { ds.Scrolled(); });
}

void TDataSet::NotifyRecordChanged(TField* field) {
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    ForEachDataSource([field](TDataSource& ds) { ds.RecordChanged(field); });
}

void TDataSet::NotifyUpdateData() {
    ForEachDataSource([](TDataSource& ds) { ds.UpdateData(); });
}

bool TDataSet::NotifyFocusField(TField& f) {
    bool taken = false;
    ForEachDataSource([&](TDataSource& ds) {
        if (!taken) taken = ds.FocusField(f);
    });
    return taken;
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        stateWhenDisabled_ = state_;
        pendingChange_ = false;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0) return;
    const TDataSetState old = stateWhenDisabled_;
    const bool changed = pendingChange_;
    pendingChange_ = false;
    if (old != state_) {
        const bool activeChanged = (old == dsInactive) != (state_ == dsInactive);
        const bool editingChanged = (old == dsEdit || old == dsInsert) != (state_ == dsEdit || state_ == dsInsert);
        ForEachDataSource([&](TDataSource& ds) { ds.StateChanged(activeChanged, editingChanged); });
    }
    if (changed || old != state_) NotifyDataSetChanged();
}

void TDataSet::AddDataSource(TDataSource* ds) {
    if (std::find(dataSources_.begin(), dataSources_.end(), ds) == dataSources_.end()) dataSources_.push_back(ds);
}

void TDataSet::RemoveDataSource(TDataSource* ds) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), ds), dataSources_.end());
}

}  // namespace hlv
