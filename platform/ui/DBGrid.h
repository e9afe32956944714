#pragma once
// A data grid over the set of a data source, with explicit columns, an
// in-place cell editor and owner drawing, behaving as a classic data grid:
//
// - Rows are the set's records (row i = the record at index i); the current
//   row is the set's current record. Each cell shows its field's DisplayText
//   (get-text event and display format).
// - Typing a character into an editable cell (dgEditing on, column and field
//   not read-only, set able to change) of a browsed row first puts the set in
//   edit state with Edit(): its before-edit event may refuse (silently, with
//   EAbort, which then reaches the caller): the character is dropped and no
//   editor shows. Otherwise the in-place editor opens on the field's text
//   (the get-text event with DisplayText false) and takes the character.
// - The editor's text is committed to the field through its set-text event
//   (TField::SetText / OnSetText) when the cursor moves to another cell or
//   row, on Enter, when the row is posted (through the data source, also by a
//   toolbar command) and when the focus leaves the grid. A failing commit
//   stops the move and keeps the editor.
// - Escape drops the editor's typed text (the editor closes); Escape with no
//   typed text cancels the open row (Cancel), as classic grids do.
// - Moving to another row (arrows, Page Up/Down, Home/End with Ctrl, a
//   click) posts an open row first; a failing post keeps the row.
// - Moving to another column runs OnColExit (still on the old column; an
//   exception keeps the cursor in it, and a handler that selects a column
//   itself ends the move there), then OnColEnter on the new one.
// - Tab / Shift+Tab with dgTabs move to the next / previous column; past the
//   last column (before the first) the focus leaves the grid to the next
//   (previous) control in the form's tab order. Without dgTabs Tab moves the
//   focus as in any control. Down at the last row does not append a row.
// - F2 and Alt+Down on a cell that shows an edit button click it (the
//   cell's lookup); F2 elsewhere opens the editor.
// - Ctrl+Delete (when OnKeyDown leaves it) deletes the current row after the
//   confirmation hook answers yes when dgConfirmDelete is on
//   (TDBGrid::ConfirmDeleteHook; without a hook nothing is deleted).
// - A field's FocusControl (through the data source) selects the field's
//   column, focuses the grid and opens the editor on it.
// - Leaving the grid commits the editor; with dgCancelOnExit an inserted row
//   nobody typed in is cancelled. Then OnExit runs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Export.h"

namespace hlv {

class TDataSource;
class TDataSet;
class TField;
class TDBGrid;

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

class HLV_UI_API TColumn {
public:
    explicit TColumn(TDBGrid& grid) : grid_(&grid) {}

    TDBGrid& Grid() const { return *grid_; }
    int Index() const;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name);
    // The field of that name in the grid's set (also while the set is
    // closed), or null (no data source or set, or no such field).
    TField* Field() const;

    // The title given, else the field's display label, else the field name.
    std::string TitleCaption() const;
    void SetTitleCaption(std::string caption);
    bool HasTitleCaption() const { return title_.has_value(); }

    // Width in pixels: the one given, else the default for the field, as a
    // classic grid works it out: the wider of the field's display width and
    // the title, at an average character width, plus a margin (DefaultWidth
    // when the column has no field).
    int Width() const { return width_.value_or(DefaultWidthForField()); }
    void SetWidth(int w);
    bool HasWidth() const { return width_.has_value(); }
    static constexpr int DefaultWidth = 64;
    static constexpr int AverageCharWidth = 6;
    static constexpr int CellMargin = 4;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    // cbsEllipsis shows an edit button on the selected cell (OnEditButtonClick).
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TColumnButtonStyle s);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    // The cells' background: the colour given, else the grid's Color.
    TColor Color() const;
    void SetColor(TColor c);

private:
    int DefaultWidthForField() const;

    TDBGrid* grid_;
    std::string fieldName_;
    std::optional<std::string> title_;
    std::optional<int> width_;
    bool readOnly_ = false;
    TColumnButtonStyle buttonStyle_ = cbsAuto;
    bool visible_ = true;
    std::optional<TColor> color_;
};

class HLV_UI_API TDBGridColumns {
public:
    explicit TDBGridColumns(TDBGrid& grid) : grid_(&grid) {}
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws std::out_of_range.
    TColumn& Items(int i) const { return *items_.at(static_cast<std::size_t>(i)); }
    TColumn& operator[](int i) const { return Items(i); }
    TColumn& Add();
    void Clear();

private:
    TDBGrid* grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
};

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
};

class HLV_UI_API TDBGridOptions {
public:
    TDBGridOptions() = default;
    TDBGridOptions(std::initializer_list<TDBGridOption> items) {
        for (auto i : items) bits_ |= i;
    }
    bool Contains(TDBGridOption o) const { return (bits_ & o) != 0; }
    TDBGridOptions& Include(TDBGridOption o) { bits_ |= o; return *this; }
    TDBGridOptions& Exclude(TDBGridOption o) { bits_ &= ~static_cast<unsigned>(o); return *this; }
    unsigned Bits() const { return bits_; }
    friend bool operator==(const TDBGridOptions&, const TDBGridOptions&) = default;

private:
    unsigned bits_ = 0;
};

// The grid's default options, as a classic data grid has them.
HLV_UI_API TDBGridOptions DefaultGridOptions();

enum TGridDrawStateItem : unsigned { gdSelected = 1u, gdFocused = 2u, gdFixed = 4u };
class HLV_UI_API TGridDrawState {
public:
    TGridDrawState() = default;
    explicit TGridDrawState(unsigned bits) : bits_(bits) {}
    bool Contains(TGridDrawStateItem i) const { return (bits_ & i) != 0; }
    unsigned Bits() const { return bits_; }

private:
    unsigned bits_ = 0;
};

using TDrawColumnCellEvent =
    std::function<void(TObject* Sender, const TRect& Rect, int DataCol, TColumn& Column, TGridDrawState State)>;
// The hint of a cell (a host shows it as the cell's tool tip): Hint starts
// empty; the fields read the cell's row while the event runs.
using TGetCellHintEvent = std::function<void(TObject* Sender, TColumn& Column, std::string& Hint)>;

// The cell editor: exists only while a cell is being edited.
class HLV_UI_API TInplaceEdit {
public:
    const std::string& Text() const { return text_; }
    int SelStart() const { return selStart_; }
    int SelLength() const { return selLength_; }
    // Set by the screen or a host (selection in characters, clipped to the text).
    void SetText(const std::string& t);
    void SetSelStart(int v);
    void SetSelLength(int v);
    // True once the text differs from what the field gave it.
    bool Modified() const { return modified_; }

private:
    friend class TDBGrid;
    std::string text_;
    int selStart_ = 0;
    int selLength_ = 0;
    bool modified_ = false;
    TDBGrid* grid_ = nullptr;
};

class HLV_UI_API TDBGrid : public TWinControl {
public:
    explicit TDBGrid(TComponent* owner = nullptr, std::string name = {});
    ~TDBGrid() override;
    const char* ClassName() const override { return "TDBGrid"; }

    // ---- data
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* ds);
    // The set of the data source, or null.
    TDataSet* DataSet() const;
    TDBGridColumns& Columns() { return columns_; }
    const TDBGridColumns& Columns() const { return columns_; }

    // ---- options and looks
    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions o);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; Changed("Options"); }
    const TFont& TitleFont() const { return titleFont_; }
    void SetTitleFont(const TFont& f) { titleFont_ = f; Changed("Font"); }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle s) { borderStyle_ = s; Changed("Bounds"); }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int h) { defaultRowHeight_ = h; Changed("Bounds"); }

    // ---- selection
    // Index of the selected column (0-based), 0 when there are no columns.
    int SelectedIndex() const { return selectedIndex_; }
    // Moves to column i with OnColExit / OnColEnter (see the top of the
    // file); throws std::out_of_range for no such column.
    void SetSelectedIndex(int i);
    TColumn* SelectedColumn() const;
    // The field of the selected column, or null.
    TField* SelectedField() const;
    // Selects the (first) column showing f; nothing when no column does.
    void SetSelectedField(TField* f);
    // Index of the current row (the set's current record), -1 when closed.
    int Row() const;
    // Number of rows (records of the set), 0 when closed.
    int RowCount() const;

    // ---- editor
    bool EditorMode() const { return editor_ != nullptr; }
    bool HasEditor() const { return editor_ != nullptr; }
    // The editor while a cell is edited, else null.
    TInplaceEdit* InplaceEditor() const { return editor_.get(); }
    // Opens the editor on the selected cell when it can be edited (no set
    // state change; typing makes the set editable); false when it cannot.
    bool ShowEditor();
    // Commits the editor's text (see top) and closes it.
    void HideEditor();
    // Commits the editor's text to the field without closing it; nothing
    // when the editor's text was not changed.
    void UpdateData();

    // ---- texts
    // The text row shows in column col (display text; the editor's text for
    // the cell being edited). Throws std::out_of_range.
    std::string CellText(int row, int col) const;
    // The text the grid shows for the field of that name in the current row:
    // the editor's text while that cell is edited, else the field's text
    // (display text when displayText, edit text otherwise); empty when no
    // row or no such field in the set.
    std::string GridText(const std::string& fieldName, bool displayText = true) const;

    // ---- events
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TNotifyEvent OnEditButtonClick;
    TNotifyEvent OnCellClick;
    TDrawColumnCellEvent OnDrawColumnCell;
    TGetCellHintEvent OnGetCellHint;
    // Asked before the grid's own Ctrl+Delete delete when dgConfirmDelete is
    // on; answers true to delete.
    std::function<bool(TDBGrid& grid)> ConfirmDeleteHook;

    // ---- user actions
    // A click on the cell at (row, col): the grid takes the focus, the row
    // becomes current (posting an open row), the column is selected.
    void ClickCell(int row, int col);
    // The click on the selected cell's edit button: OnEditButtonClick, when
    // the selected column shows one (ButtonStyle cbsEllipsis) and the grid is
    // enabled; the grid takes the focus first.
    void ClickEditButton();
    // Whether the selected cell shows an edit button now.
    bool EditButtonShown() const;

    // The hint of the cell at (row, col) from OnGetCellHint; empty when there
    // is none (no handler, no such row or column).
    std::string CellHint(int row, int col);

    // ---- drawing
    // Rectangle of the cell at (row, col) in grid pixels: the title row (with
    // dgTitles) and the indicator column (with dgIndicator) come first.
    TRect CellRect(int row, int col) const;
    TRect TitleRect(int col) const;
    // Paints the cell at CellRect(row, col) on canvas: the brush is the
    // column's colour (clHighlight for the selected cell of the current row
    // when the grid has the focus or dgAlwaysShowSelection), the rectangle is
    // filled and the cell text recorded, then OnDrawColumnCell runs with the
    // brush still set.
    void DrawCell(int row, int col, TCanvas& canvas);
    // Paints titles and every cell.
    void Paint(TCanvas& canvas);
    // The canvas being painted on (inside DrawCell/Paint, for the cell
    // drawing handler); outside a paint, a canvas of the grid's own size.
    TCanvas& Canvas();

    bool FocusOnClick() const override { return true; }
    bool WantsKey(WORD key, TShiftState shift) const override;

    // For the data source link (not for screens): the set changed.
    struct Link;

protected:
    void DoEnter() override;
    void DoExit() override;
    void HandleKeyDown(WORD& key, TShiftState shift) override;
    void HandleKeyPress(char32_t& ch) override;

private:
    friend class TColumn;
    friend class TDBGridColumns;
    friend class TInplaceEdit;
    friend struct Link;

    bool CanEditCell() const;
    bool CanEditModify();
    void OpenEditor();
    void CloseEditor();
    void ReloadEditor();
    void MoveCol(int newIndex);
    void MoveRow(int delta);
    void EditorChanged();
    void EditorKey(char32_t ch, bool deleteForward);
    void AfterDataChange();
    int NextVisibleColumn(int from, int step) const;
    void DeleteCurrentRow();

    std::unique_ptr<Link> link_;
    TDBGridColumns columns_;
    TDBGridOptions options_;
    bool readOnly_ = false;
    TFont titleFont_;
    TBorderStyle borderStyle_ = bsSingle;
    int defaultRowHeight_ = 17;
    int selectedIndex_ = 0;
    bool inColExit_ = false;
    std::unique_ptr<TInplaceEdit> editor_;
    TCanvas* painting_ = nullptr;
    TBitmap ownBitmap_;
};

}  // namespace hlv
