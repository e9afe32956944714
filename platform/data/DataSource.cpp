#include "platform/data/DataSource.h"

#include <algorithm>

namespace hlv {

TDataSource::TDataSource(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = nullptr;
    const auto links = links_;
    links_.clear();
    for (IDataLink* l : links) l->DataSourceDestroying(*this);
}

void TDataSource::SetDataSet(TDataSet* ds) {
    if (ds == dataSet_) return;
    const TDataSetState old = State();
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = ds;
    if (dataSet_) dataSet_->AddDataSource(this);
    ForEachLink([](IDataLink& l) { l.ActiveChanged(); });
    if (State() != old && OnStateChange) OnStateChange(this);
}

void TDataSource::Edit() {
    if (autoEdit_ && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddLink(IDataLink& link) {
    if (std::find(links_.begin(), links_.end(), &link) == links_.end()) links_.push_back(&link);
}

void TDataSource::RemoveLink(IDataLink& link) {
    links_.erase(std::remove(links_.begin(), links_.end(), &link), links_.end());
}

template <class F>
void TDataSource::ForEachLink(F&& f) {
    // A control may unlink itself (or another) while the links are told.
    const auto links = links_;
    for (IDataLink* l : links)
        if (std::find(links_.begin(), links_.end(), l) != links_.end()) f(*l);
}

void TDataSource::StateChanged(bool activeChanged, bool editingChanged) {
    if (activeChanged) ForEachLink([](IDataLink& l) { l.ActiveChanged(); });
    if (editingChanged) ForEachLink([](IDataLink& l) { l.EditingChanged(); });
    if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataSetChanged() {
    ForEachLink([](IDataLink& l) { l.DataSetChanged(); });
    if (OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::Scrolled() {
    ForEachLink([](IDataLink& l) { l.DataSetScrolled(); });
    if (OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::RecordChanged(TField* field) {
    ForEachLink([field](IDataLink& l) { l.RecordChanged(field); });
    if (OnDataChange) OnDataChange(this, field);
}

void TDataSource::UpdateData() {
    ForEachLink([](IDataLink& l) { l.UpdateData(); });
    if (OnUpdateData) OnUpdateData(this);
}

bool TDataSource::FocusField(TField& field) {
    bool taken = false;
    ForEachLink([&](IDataLink& l) {
        if (!taken) taken = l.FocusFieldRequested(field);
    });
    return taken;
}

void TDataSource::DataSetDestroying() {
    // The set is going: controls drop what they hold of it. The state event
    // does not run, as the owner of the handlers may be going too.
    dataSet_ = nullptr;
    ForEachLink([](IDataLink& l) { l.ActiveChanged(); });
}

}  // namespace hlv
