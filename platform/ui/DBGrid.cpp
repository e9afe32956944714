#include "platform/ui/DBGrid.h"

#include <algorithm>
#include <stdexcept>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"

namespace hlv {

namespace {
constexpr int kIndicatorWidth = 11;
constexpr int kPageRows = 10;

bool Editing(const TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }
}  // namespace

TDBGridOptions DefaultGridOptions() {
    return {dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit};
}

// ---------------------------------------------------------------- data link

struct TDBGrid::Link : IDataLink {
    explicit Link(TDBGrid& g) : grid(g) {}
    TDBGrid& grid;
    TDataSource* source = nullptr;

    void ActiveChanged() override {
        grid.CloseEditor();
        grid.Changed("Data");
    }
    void DataSetChanged() override { grid.AfterDataChange(); }
    void DataSetScrolled() override {
        grid.AfterDataChange();
        grid.Changed("Selection");
    }
    void EditingChanged() override { grid.AfterDataChange(); }
    void RecordChanged(TField* field) override {
        // Code that writes the field being edited wins over what was typed in
        // its cell, as in a classic grid; a change of the whole record
        // reloads only an untouched editor.
        if (grid.editor_ && ((field && field == grid.SelectedField()) || (!field && !grid.editor_->modified_)))
            grid.ReloadEditor();
        grid.Changed("Data");
    }
    void UpdateData() override { grid.UpdateData(); }
    bool FocusFieldRequested(TField& field) override {
        int index = -1;
        for (int i = 0; i < grid.columns_.Count(); ++i)
            if (grid.columns_[i].Field() == &field) {
                index = i;
                break;
            }
        if (index < 0) return false;
        grid.SetSelectedIndex(index);
        if (grid.SelectedField() != &field) return false;
        if (!grid.Focused()) {
            if (!grid.CanFocus()) return false;
            grid.SetFocus();
            if (!grid.Focused()) return false;
        }
        grid.ShowEditor();
        return true;
    }
    void DataSourceDestroying(TDataSource& s) override {
        if (&s == source) {
            source = nullptr;
            grid.CloseEditor();
            grid.Changed("Data");
        }
    }
};

// ---------------------------------------------------------------- columns

int TColumn::Index() const {
    const auto& cols = grid_->Columns();
    for (int i = 0; i < cols.Count(); ++i)
        if (&cols[i] == this) return i;
    return -1;
}

void TColumn::SetFieldName(std::string name) {
    fieldName_ = std::move(name);
    grid_->Changed("Columns");
}

TField* TColumn::Field() const {
    TDataSet* ds = grid_->DataSet();
    return ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
}

std::string TColumn::TitleCaption() const {
    if (title_) return *title_;
    if (TField* f = Field()) return f->DisplayLabel();
    return fieldName_;
}

int TColumn::DefaultWidthForField() const {
    const TField* f = Field();
    if (!f) return DefaultWidth;
    // Characters a value of the field usually needs on screen.
    int chars = 10;
    switch (f->DataType()) {
        case TFieldType::ftString: chars = std::max(f->Size(), 1); break;
        case TFieldType::ftDateTime: chars = 14; break;
        case TFieldType::ftFloat:
        case TFieldType::ftInteger: chars = 10; break;
    }
    const int titleChars = static_cast<int>(Utf8ToU32(TitleCaption()).size());
    return std::max(chars, titleChars) * AverageCharWidth + CellMargin;
}

void TColumn::SetTitleCaption(std::string caption) {
    title_ = std::move(caption);
    grid_->Changed("Columns");
}

void TColumn::SetWidth(int w) {
    width_ = std::max(0, w);
    grid_->Changed("Columns");
}

void TColumn::SetReadOnly(bool v) {
    readOnly_ = v;
    if (v && grid_->SelectedColumn() == this) grid_->CloseEditor();
    grid_->Changed("Columns");
}

void TColumn::SetButtonStyle(TColumnButtonStyle s) {
    buttonStyle_ = s;
    grid_->Changed("Columns");
}

void TColumn::SetVisible(bool v) {
    visible_ = v;
    grid_->Changed("Columns");
}

TColor TColumn::Color() const { return color_.value_or(grid_->Color()); }

void TColumn::SetColor(TColor c) {
    color_ = c;
    grid_->Changed("Columns");
}

TColumn& TDBGridColumns::Add() {
    items_.push_back(std::make_unique<TColumn>(*grid_));
    grid_->Changed("Columns");
    return *items_.back();
}

void TDBGridColumns::Clear() {
    grid_->CloseEditor();
    items_.clear();
    grid_->selectedIndex_ = 0;
    grid_->Changed("Columns");
}

// ---------------------------------------------------------------- editor

void TInplaceEdit::SetText(const std::string& t) {
    text_ = t;
    int len = static_cast<int>(Utf8ToU32(text_).size());
    selStart_ = std::min(selStart_, len);
    selLength_ = std::min(selLength_, len - selStart_);
    modified_ = true;
    if (grid_) grid_->EditorChanged();
}

void TInplaceEdit::SetSelStart(int v) {
    int len = static_cast<int>(Utf8ToU32(text_).size());
    selStart_ = std::clamp(v, 0, len);
    selLength_ = 0;
    if (grid_) grid_->EditorChanged();
}

void TInplaceEdit::SetSelLength(int v) {
    int len = static_cast<int>(Utf8ToU32(text_).size());
    selLength_ = std::clamp(v, 0, len - selStart_);
    if (grid_) grid_->EditorChanged();
}

// ---------------------------------------------------------------- grid

TDBGrid::TDBGrid(TComponent* owner, std::string name)
    : TWinControl(owner, std::move(name)), link_(std::make_unique<Link>(*this)), columns_(*this) {
    options_ = DefaultGridOptions();
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 320, 120);
}

TDBGrid::~TDBGrid() {
    if (link_->source) link_->source->RemoveLink(*link_);
}

TDataSource* TDBGrid::DataSource() const { return link_->source; }

void TDBGrid::SetDataSource(TDataSource* ds) {
    if (ds == link_->source) return;
    CloseEditor();
    if (link_->source) link_->source->RemoveLink(*link_);
    link_->source = ds;
    if (ds) ds->AddLink(*link_);
    Changed("Data");
}

TDataSet* TDBGrid::DataSet() const { return link_->source ? link_->source->DataSet() : nullptr; }

void TDBGrid::SetOptions(TDBGridOptions o) {
    if (o == options_) return;
    options_ = o;
    if (!o.Contains(dgEditing)) CloseEditor();
    Changed("Options");
}

TColumn* TDBGrid::SelectedColumn() const {
    return selectedIndex_ >= 0 && selectedIndex_ < columns_.Count() ? &columns_[selectedIndex_] : nullptr;
}

TField* TDBGrid::SelectedField() const {
    TColumn* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

void TDBGrid::SetSelectedIndex(int i) {
    if (i < 0 || i >= columns_.Count())
        throw std::out_of_range("grid " + Name() + " has no column " + std::to_string(i));
    MoveCol(i);
}

void TDBGrid::SetSelectedField(TField* f) {
    if (!f) return;
    for (int i = 0; i < columns_.Count(); ++i)
        if (columns_[i].Field() == f) {
            SetSelectedIndex(i);
            return;
        }
}

int TDBGrid::Row() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active() ? ds->ActiveRow() : -1;
}

int TDBGrid::RowCount() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active() ? ds->DisplayRowCount() : 0;
}

bool TDBGrid::CanEditCell() const {
    if (readOnly_ || !options_.Contains(dgEditing)) return false;
    TColumn* c = SelectedColumn();
    if (!c || c->ReadOnly() || !c->Visible()) return false;
    TField* f = c->Field();
    TDataSet* ds = DataSet();
    return f && !f->ReadOnly() && ds && ds->CanModify();
}

bool TDBGrid::CanEditModify() {
    if (!CanEditCell()) return false;
    TDataSet* ds = DataSet();
    if (ds->State() == dsBrowse) link_->source->Edit();  // the before-edit event may refuse, raising
    return Editing(ds);
}

void TDBGrid::OpenEditor() {
    editor_ = std::make_unique<TInplaceEdit>();
    editor_->grid_ = this;
    ReloadEditor();
}

void TDBGrid::CloseEditor() {
    if (!editor_) return;
    editor_.reset();
    Changed("Editor");
}

// The selected field's text, all selected and not yet modified.
void TDBGrid::ReloadEditor() {
    if (!editor_) return;
    TField* f = SelectedField();
    editor_->text_ = f ? f->Text() : std::string();
    editor_->selStart_ = 0;
    editor_->selLength_ = static_cast<int>(Utf8ToU32(editor_->text_).size());
    editor_->modified_ = false;
    Changed("Editor");
}

void TDBGrid::EditorChanged() { Changed("Editor"); }

void TDBGrid::AfterDataChange() {
    if (editor_) {
        if (!Editing(DataSet())) CloseEditor();
        else if (!editor_->modified_) ReloadEditor();
    }
    if (TDataSet* ds = DataSet(); ds && ds->Active() && columns_.Count() > 0)
        selectedIndex_ = std::clamp(selectedIndex_, 0, columns_.Count() - 1);
    Changed("Data");
}

bool TDBGrid::ShowEditor() {
    if (editor_) return true;
    if (!CanEditCell()) return false;
    OpenEditor();
    return true;
}

void TDBGrid::HideEditor() {
    UpdateData();
    CloseEditor();
}

void TDBGrid::UpdateData() {
    if (!editor_ || !editor_->modified_) return;
    TField* f = SelectedField();
    TDataSet* ds = DataSet();
    if (!f || !Editing(ds)) return;
    std::string text = editor_->text_;
    const Value before = f->Value();
    f->SetText(text);  // the set-text event; a failure keeps the editor as typed
    if (editor_) {
        editor_->modified_ = false;
        // As a classic grid does, the editor shows the field again only when
        // the text changed it; a text the set-text event ignored stays in the
        // cell, so the rules reading the cell still see what was typed.
        if (!(f->Value() == before)) ReloadEditor();
    }
}

// ---------------------------------------------------------------- texts

std::string TDBGrid::CellText(int row, int col) const {
    if (col < 0 || col >= columns_.Count()) throw std::out_of_range("grid " + Name() + " has no column " + std::to_string(col));
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row < 0 || row >= ds->DisplayRowCount())
        throw std::out_of_range("grid " + Name() + " has no row " + std::to_string(row));
    if (row == ds->ActiveRow() && col == selectedIndex_ && editor_) return editor_->text_;
    TField* f = columns_[col].Field();
    if (!f) return {};
    if (row == ds->ActiveRow()) return f->DisplayText();
    TDisplayRecord dr(*ds, row);
    return f->DisplayText();
}

std::string TDBGrid::GridText(const std::string& fieldName, bool displayText) const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return {};
    TField* f = ds->FindField(fieldName);
    if (!f) return {};
    if (editor_ && SelectedField() == f) return editor_->text_;
    if (ds->ActiveRow() < 0) return {};
    return displayText ? f->DisplayText() : f->Text();
}

// ---------------------------------------------------------------- moves

int TDBGrid::NextVisibleColumn(int from, int step) const {
    for (int i = from + step; i >= 0 && i < columns_.Count(); i += step)
        if (columns_[i].Visible()) return i;
    return -1;
}

void TDBGrid::MoveCol(int newIndex) {
    UpdateData();
    if (newIndex == selectedIndex_) return;
    const int old = selectedIndex_;
    const bool wasEditing = editor_ != nullptr;
    if (!inColExit_) {
        inColExit_ = true;
        try {
            if (OnColExit) OnColExit(this);
        } catch (...) {
            inColExit_ = false;
            throw;
        }
        inColExit_ = false;
        if (selectedIndex_ != old) return;  // the handler chose the column itself
    }
    CloseEditor();
    selectedIndex_ = newIndex;
    Changed("Selection");
    if (OnColEnter) OnColEnter(this);
    if (wasEditing && !editor_ && selectedIndex_ == newIndex && Focused() && CanEditCell()) OpenEditor();
}

void TDBGrid::MoveRow(int delta) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    UpdateData();
    ds->MoveBy(delta);  // posts (or cancels an untouched) open row first
}

void TDBGrid::DeleteCurrentRow() {
    TDataSet* ds = DataSet();
    if (readOnly_ || !ds || !ds->CanModify() || ds->IsEmpty()) return;
    if (options_.Contains(dgConfirmDelete) && !(ConfirmDeleteHook && ConfirmDeleteHook(*this))) return;
    ds->Delete();
}

// ---------------------------------------------------------------- user actions

void TDBGrid::ClickCell(int row, int col) {
    if (!Showing() || !EnabledInParents()) return;
    if (col < 0 || col >= columns_.Count()) throw std::out_of_range("grid " + Name() + " has no column " + std::to_string(col));
    if (CanFocus() && !Focused()) {
        SetFocus();
        if (!Focused()) return;
    }
    TDataSet* ds = DataSet();
    if (ds && ds->Active() && row != ds->ActiveRow()) {
        if (row < 0 || row >= ds->DisplayRowCount())
            throw std::out_of_range("grid " + Name() + " has no row " + std::to_string(row));
        MoveRow(row - ds->ActiveRow());
    }
    if (col != selectedIndex_) MoveCol(col);
    if (OnCellClick) OnCellClick(this);
}

bool TDBGrid::EditButtonShown() const {
    TColumn* c = SelectedColumn();
    return c && c->ButtonStyle() == cbsEllipsis && options_.Contains(dgEditing) && !readOnly_;
}

void TDBGrid::ClickEditButton() {
    if (!Showing() || !EnabledInParents() || !EditButtonShown()) return;
    if (CanFocus() && !Focused()) {
        SetFocus();
        if (!Focused()) return;
    }
    if (OnEditButtonClick) OnEditButtonClick(this);
}

// ---------------------------------------------------------------- focus

void TDBGrid::DoEnter() { TWinControl::DoEnter(); }

void TDBGrid::DoExit() {
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) {
        if (options_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
            !(editor_ && editor_->modified_))
            ds->Cancel();
        else
            UpdateData();
    }
    CloseEditor();
    TWinControl::DoExit();
}

// ---------------------------------------------------------------- keys

bool TDBGrid::WantsKey(WORD key, TShiftState) const {
    if (key == VK_TAB) return options_.Contains(dgTabs);
    return true;
}

void TDBGrid::EditorKey(char32_t ch, bool deleteForward) {
    // The editor's text as the classic in-place editor changes it: the
    // selection is replaced; a text field's size limits what can be typed.
    std::u32string t = Utf8ToU32(editor_->text_);
    int ss = std::clamp(editor_->selStart_, 0, static_cast<int>(t.size()));
    int sl = std::clamp(editor_->selLength_, 0, static_cast<int>(t.size()) - ss);
    if (ch == 8 || deleteForward) {
        if (sl > 0) t.erase(static_cast<std::size_t>(ss), static_cast<std::size_t>(sl));
        else if (deleteForward && ss < static_cast<int>(t.size())) t.erase(static_cast<std::size_t>(ss), 1);
        else if (!deleteForward && ss > 0) t.erase(static_cast<std::size_t>(--ss), 1);
    } else {
        t.erase(static_cast<std::size_t>(ss), static_cast<std::size_t>(sl));
        TField* f = SelectedField();
        if (f && f->DataType() == TFieldType::ftString && f->Size() > 0 && static_cast<int>(t.size()) >= f->Size())
            return;
        t.insert(t.begin() + ss, ch);
        ++ss;
    }
    editor_->text_ = U32ToUtf8(t);
    editor_->selStart_ = ss;
    editor_->selLength_ = 0;
    editor_->modified_ = true;
    Changed("Editor");
}

void TDBGrid::HandleKeyPress(char32_t& ch) {
    if (ch == 13) {
        if (editor_) HideEditor();
        else ShowEditor();
        return;
    }
    if (ch != 8 && ch < 32) return;  // Tab, Escape and control characters are handled as keys
    if (!CanEditCell()) return;
    // Typing makes the row editable first; a refused edit drops the character.
    if (!CanEditModify()) return;
    if (!editor_) OpenEditor();
    EditorKey(ch, false);
}

void TDBGrid::HandleKeyDown(WORD& key, TShiftState shift) {
    TDataSet* ds = DataSet();
    const bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
        case VK_TAB: {
            if (!options_.Contains(dgTabs) || shift.Contains(ssAlt)) return;
            const bool forward = !shift.Contains(ssShift);
            int next = NextVisibleColumn(selectedIndex_, forward ? 1 : -1);
            if (next >= 0) {
                MoveCol(next);
            } else {
                UpdateData();
                if (TForm* f = ParentForm()) f->SelectNext(this, forward, true);
            }
            return;
        }
        case VK_ESCAPE:
            if (editor_ && editor_->modified_) {
                CloseEditor();  // the typed text is dropped
            } else {
                CloseEditor();
                if (Editing(ds)) ds->Cancel();
            }
            return;
        case VK_UP: MoveRow(-1); return;
        case VK_DOWN:
            if (shift == TShiftState(ssAlt)) {
                if (EditButtonShown()) ClickEditButton();
                return;
            }
            MoveRow(1);
            return;
        case VK_PRIOR: MoveRow(-kPageRows); return;
        case VK_NEXT: MoveRow(kPageRows); return;
        case VK_HOME:
        case VK_END:
            if (ctrl) {
                if (ds && ds->Active()) {
                    UpdateData();
                    if (key == VK_HOME) ds->First();
                    else ds->Last();
                }
                return;
            }
            if (editor_) {
                int len = static_cast<int>(Utf8ToU32(editor_->text_).size());
                editor_->selStart_ = key == VK_HOME ? 0 : len;
                editor_->selLength_ = 0;
                Changed("Editor");
                return;
            }
            {
                int target = key == VK_HOME ? NextVisibleColumn(-1, 1) : NextVisibleColumn(columns_.Count(), -1);
                if (target >= 0) MoveCol(target);
            }
            return;
        case VK_LEFT:
        case VK_RIGHT: {
            const bool right = key == VK_RIGHT;
            if (editor_) {
                int len = static_cast<int>(Utf8ToU32(editor_->text_).size());
                int caret = editor_->selStart_ + (right ? editor_->selLength_ : 0);
                bool atEdge = editor_->selLength_ == 0 && (right ? caret >= len : caret <= 0);
                if (!atEdge) {
                    editor_->selStart_ = editor_->selLength_ > 0 ? caret : caret + (right ? 1 : -1);
                    editor_->selLength_ = 0;
                    Changed("Editor");
                    return;
                }
            }
            int next = NextVisibleColumn(selectedIndex_, right ? 1 : -1);
            if (next >= 0) MoveCol(next);
            return;
        }
        case VK_DELETE:
            if (ctrl) {
                DeleteCurrentRow();
                return;
            }
            if (editor_ && CanEditModify()) EditorKey(0, true);
            return;
        case VK_F2:
            // The lookup of a cell that has one (its edit button), else the editor.
            if (shift.Empty() && EditButtonShown()) ClickEditButton();
            else ShowEditor();
            return;
        default:
            return;
    }
}

std::string TDBGrid::CellHint(int row, int col) {
    std::string hint;
    TDataSet* ds = DataSet();
    if (!OnGetCellHint || !ds || !ds->Active() || row < 0 || row >= ds->DisplayRowCount()) return hint;
    if (col < 0 || col >= columns_.Count() || !columns_[col].Visible()) return hint;
    std::optional<TDisplayRecord> other;
    if (row != ds->ActiveRow()) other.emplace(*ds, row);
    OnGetCellHint(this, columns_[col], hint);
    return hint;
}

// ---------------------------------------------------------------- drawing

TRect TDBGrid::CellRect(int row, int col) const {
    if (col < 0 || col >= columns_.Count()) throw std::out_of_range("grid " + Name() + " has no column " + std::to_string(col));
    const int colLine = options_.Contains(dgColLines) ? 1 : 0;
    const int rowLine = options_.Contains(dgRowLines) ? 1 : 0;
    int x = options_.Contains(dgIndicator) ? kIndicatorWidth + colLine : 0;
    for (int i = 0; i < col; ++i)
        if (columns_[i].Visible()) x += columns_[i].Width() + colLine;
    int y = (options_.Contains(dgTitles) ? defaultRowHeight_ + rowLine : 0) + row * (defaultRowHeight_ + rowLine);
    int w = columns_[col].Visible() ? columns_[col].Width() : 0;
    return Bounds(x, y, w, defaultRowHeight_);
}

TRect TDBGrid::TitleRect(int col) const {
    TRect r = CellRect(0, col);
    const int rowLine = options_.Contains(dgRowLines) ? 1 : 0;
    int shift = options_.Contains(dgTitles) ? defaultRowHeight_ + rowLine : 0;
    return Rect(r.Left, r.Top - shift, r.Right, r.Bottom - shift);
}

TCanvas& TDBGrid::Canvas() {
    if (painting_) return *painting_;
    if (ownBitmap_.Width() != Width() || ownBitmap_.Height() != Height()) ownBitmap_.SetSize(Width(), Height(), Color());
    return ownBitmap_.Canvas();
}

void TDBGrid::DrawCell(int row, int col, TCanvas& canvas) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row < 0 || row >= ds->DisplayRowCount())
        throw std::out_of_range("grid " + Name() + " has no row " + std::to_string(row));
    TColumn& column = columns_[col];  // CellRect checked the index
    const TRect rect = CellRect(row, col);
    if (!column.Visible()) return;
    const bool current = row == ds->ActiveRow();
    const bool selected = current && col == selectedIndex_;
    const bool highlight = selected && (Focused() || options_.Contains(dgAlwaysShowSelection));
    unsigned state = 0;
    if (selected) state |= gdSelected;
    if (selected && Focused()) state |= gdFocused;

    std::string text = CellText(row, col);
    std::optional<TDisplayRecord> other;
    if (!current) other.emplace(*ds, row);  // fields read this row while it is drawn

    TCanvas* previous = painting_;
    painting_ = &canvas;
    try {
        canvas.Brush.Color = highlight ? clHighlight : column.Color();
        canvas.Font = Font();
        if (highlight) canvas.Font.Color = clHighlightText;
        canvas.FillRect(rect);
        canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, text);
        if (OnDrawColumnCell) OnDrawColumnCell(this, rect, col, column, TGridDrawState(state));
    } catch (...) {
        painting_ = previous;
        throw;
    }
    painting_ = previous;
}

void TDBGrid::Paint(TCanvas& canvas) {
    TCanvas* previous = painting_;
    painting_ = &canvas;
    try {
        canvas.Brush.Color = Color();
        canvas.FillRect(ClientRect());
        if (options_.Contains(dgTitles)) {
            for (int c = 0; c < columns_.Count(); ++c) {
                if (!columns_[c].Visible()) continue;
                TRect r = TitleRect(c);
                canvas.Brush.Color = clBtnFace;
                canvas.Font = titleFont_;
                canvas.FillRect(r);
                canvas.TextRect(r, r.Left + 2, r.Top + 2, columns_[c].TitleCaption());
            }
        }
        for (int row = 0; row < RowCount(); ++row)
            for (int c = 0; c < columns_.Count(); ++c) DrawCell(row, c, canvas);
    } catch (...) {
        painting_ = previous;
        throw;
    }
    painting_ = previous;
}

}  // namespace hlv
