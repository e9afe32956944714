#pragma once
// Routines over grids and containers that the screens' rules use.

#include <string>
#include "platform/hostlib/Export.h"

namespace hlv {

class TDBGrid;
class TWinControl;
class TForm;

// The text of the field's cell in the grid's current row, typing included:
// while that cell is being edited, the editor's text; otherwise the field's
// text (its display text when displayText is true, its edit text when false).
// Empty when the set is closed, has no row or has no such field.
HLV_HOSTLIB_API std::string GridText(const TDBGrid& grid, const std::string& fieldName, bool displayText);

// Index of the (first) column of the grid showing the field (names compared
// without regard to capitals), or -1 when none does.
HLV_HOSTLIB_API int IndiceCol(const TDBGrid& grid, const std::string& fieldName);

// Enables or disables every control placed directly in container (the
// container itself is left as it is). Controls inside a child container
// follow it, since a control counts as enabled only when its parents are.
HLV_HOSTLIB_API void SetChildEnabled(TWinControl& container, bool enabled);

// Commits the text typed in the cell editor of the form's focused grid into
// its field (through the field's set-text event), leaving the editor open,
// so that a toolbar command that does not move the focus sees what the user
// typed. Nothing when the focus is not in a grid or no cell is being edited.
// A refused text passes its exception on and the editor keeps the text.
HLV_HOSTLIB_API void RefreshGrid(TForm& form);

}  // namespace hlv
