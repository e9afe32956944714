#pragma once
// Data-aware label and navigator. Both follow their data source: a change of
// the data set's state, current row or field values shows at once (and is
// announced to the form's change listeners as "Data").

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Export.h"

namespace hlv {

class TDataSource;
class TField;

// Shows one field of the current row as text (the field's display text);
// empty when the set is closed or the field unknown.
class HLV_UI_API TDBText : public TControl {
public:
    explicit TDBText(TComponent* owner = nullptr, std::string name = {});
    ~TDBText() override;
    const char* ClassName() const override { return "TDBText"; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* ds);
    const std::string& DataField() const { return dataField_; }
    void SetDataField(std::string name);
    // The field shown, or null (no source, closed set, unknown name).
    TField* Field() const;
    // The text shown now.
    std::string Caption() const override;
    std::string Text() const override { return Caption(); }

private:
    struct Link;
    std::unique_ptr<Link> link_;
    std::string dataField_;
};

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

// Buttons that move and edit the set of its data source. The buttons never
// take the focus.
class HLV_UI_API TDBNavigator : public TWinControl {
public:
    explicit TDBNavigator(TComponent* owner = nullptr, std::string name = {});
    ~TDBNavigator() override;
    const char* ClassName() const override { return "TDBNavigator"; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* ds);

    // Buttons shown (bit i for TNavigateBtn i); default First, Prior, Next, Last.
    unsigned VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(unsigned mask) { visibleButtons_ = mask; Changed("Data"); }
    bool ButtonVisible(TNavigateBtn b) const { return (visibleButtons_ & (1u << b)) != 0; }
    // Whether button b can be used now: the navigator enabled, the set open,
    // and the move possible (First/Prior not at the first row, Next/Last not
    // at the last one; Post/Cancel while editing; Insert/Edit/Delete/Refresh
    // in browse state).
    bool ButtonEnabled(TNavigateBtn b) const;

    // The user's click on button b: nothing when it is hidden or not enabled;
    // otherwise the set's First, Prior, Next, Last, Insert, Delete, Edit,
    // Post, Cancel or Refresh runs (exceptions pass on to the caller).
    void BtnClick(TNavigateBtn b);

    bool TakesFocus() const override { return false; }

private:
    struct Link;
    std::unique_ptr<Link> link_;
    unsigned visibleButtons_ = (1u << nbFirst) | (1u << nbPrior) | (1u << nbNext) | (1u << nbLast);
};

}  // namespace hlv
