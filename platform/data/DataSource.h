#pragma once
// A data source connects one data set to the data-aware controls that show
// it (grids, labels, navigators). Several data sources may show one set. The
// set tells its data sources of every change, and each passes it on to its
// links (IDataLink, implemented by the controls) and to its own events.

#include <functional>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"
#include "platform/data/Export.h"

namespace hlv {

class TDataSource;

// What a data-aware control hears from its data source. Every method has an
// empty default. A control removes its link (RemoveLink) before it is
// destroyed, unless it heard DataSourceDestroying; a link removed while a
// notification runs is not called again.
class HLV_DATA_API IDataLink {
public:
    virtual ~IDataLink() = default;
    // The set was opened or closed, or the data source now shows another set.
    virtual void ActiveChanged() {}
    // The content changed: loaded, a row inserted, posted, cancelled or
    // deleted, the order changed; show everything again.
    virtual void DataSetChanged() {}
    // The current row moved to another row.
    virtual void DataSetScrolled() {}
    // A value of the current row changed: `field`, or the whole row when null.
    virtual void RecordChanged(TField* /*field*/) {}
    // The set went into or out of edit or insert state.
    virtual void EditingChanged() {}
    // A post is about to run: write pending input (a cell editor's text) to
    // the fields now. An exception stops the post.
    virtual void UpdateData() {}
    // TField::FocusControl: select that field and take the focus. Return true
    // when this control did, so no other control is asked.
    virtual bool FocusFieldRequested(TField& /*field*/) { return false; }
    // The data source is being destroyed; forget it.
    virtual void DataSourceDestroying(TDataSource& /*source*/) {}
};

class HLV_DATA_API TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner = nullptr, std::string name = {});
    ~TDataSource() override;

    // The set shown, or null.
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* ds);
    // The set's state; dsInactive when there is no set.
    TDataSetState State() const { return dataSet_ ? dataSet_->State() : dsInactive; }
    // Whether controls may put a browsed set into edit state when the user types.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool v) { autoEdit_ = v; }
    // Edit() on the set when AutoEdit is on and the set is in browse state.
    void Edit();

    void AddLink(IDataLink& link);
    void RemoveLink(IDataLink& link);

    // Every state change of the set (also opening and closing it, and a
    // change of the set shown).
    std::function<void(TObject* Sender)> OnStateChange;
    // Content or current row changed; Field is the field whose value changed, or null.
    std::function<void(TObject* Sender, TField* Field)> OnDataChange;
    // Before a post, after the links wrote their input.
    std::function<void(TObject* Sender)> OnUpdateData;

private:
    friend class TDataSet;
    // Called by the set.
    void StateChanged(bool activeChanged, bool editingChanged);
    void DataSetChanged();
    void Scrolled();
    void RecordChanged(TField* field);
    void UpdateData();
    bool FocusField(TField& field);
    void DataSetDestroying();

    template <class F>
    void ForEachLink(F&& f);

    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    std::vector<IDataLink*> links_;
};

}  // namespace hlv
