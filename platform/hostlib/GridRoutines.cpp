#include "platform/hostlib/GridRoutines.h"


#include "platform/data/Text.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"

namespace hlv {

std::string GridText(const TDBGrid& grid, const std::string& fieldName, bool displayText) {
    return grid.GridText(fieldName, displayText);
}

int IndiceCol(const TDBGrid& grid, const std::string& fieldName) {
    const TDBGridColumns& columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (SameText(columns[i].FieldName(), fieldName)) return i;
    return -1;
}

void SetChildEnabled(TWinControl& container, bool enabled) {
    // A copy: enabling can make a renderer react, never add or remove children,
    // but the loop must not depend on that.
    const auto children = container.Controls();
    for (TControl* c : children) c->SetEnabled(enabled);
}

void RefreshGrid(TForm& form) {
    auto* grid = dynamic_cast<TDBGrid*>(form.ActiveControl());
    if (grid && grid->EditorMode()) grid->UpdateData();
}

}  // namespace hlv
