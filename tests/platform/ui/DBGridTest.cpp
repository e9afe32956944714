// The data grid over a client data set: typing, the editor and its commits,
// column and row moves, leaving the grid, field focus requests and drawing.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace hlv;
using hlv::test::ShownErrors;
using Events = std::vector<std::string>;

namespace {

struct UiGrid : ::testing::Test {
    TForm form{nullptr, "frm"};
    TEdit& edtBefore = form.Own<TEdit>(&form, "edtBefore");
    TDBGrid& grid = form.Own<TDBGrid>(&form, "dbgReceitaBruta");
    TEdit& edtAfter = form.Own<TEdit>(&form, "edtAfter");
    TClientDataSet& cds = form.Own<TClientDataSet>(&form, "cdsReceitaBruta");
    TDataSource& dts = form.Own<TDataSource>(&form, "dtsReceitaBruta");
    TField* code = nullptr;
    TField* name = nullptr;
    TField* amount = nullptr;
    TField* status = nullptr;
    Events events;

    void SetUp() override {
        edtBefore.SetParent(&form);
        grid.SetParent(&form);
        edtAfter.SetParent(&form);
        code = &cds.AddField("CODE", TFieldType::ftString, 2);
        name = &cds.AddField("NAME", TFieldType::ftString, 30);
        amount = &cds.AddField("AMOUNT", TFieldType::ftFloat);
        status = &cds.AddField("STATUS", TFieldType::ftString, 1);
        DataPacket p;
        p.columns = {{"CODE", TFieldType::ftString, 2},
                     {"NAME", TFieldType::ftString, 30},
                     {"AMOUNT", TFieldType::ftFloat, 0},
                     {"STATUS", TFieldType::ftString, 1}};
        p.rows = {{Value("01"), Value("Venda"), Value(100.0), Value("P")},
                  {Value("02"), Value("Compra"), Value(250.5), Value("B")},
                  {Value("03"), Value("Devolução"), Value(0.0), Value("C")}};
        cds.SetData(p);
        dts.SetDataSet(&cds);
        grid.SetDataSource(&dts);
        for (const char* f : {"CODE", "NAME", "AMOUNT", "STATUS"}) {
            TColumn& c = grid.Columns().Add();
            c.SetFieldName(f);
            c.SetWidth(TColumn::DefaultWidth);  // the cell geometry tests count on even widths
        }
        grid.Columns()[1].SetReadOnly(true);
        grid.Columns()[3].SetTitleCaption("Status");
        grid.OnColEnter = [this](TObject*) { events.push_back("colenter:" + grid.SelectedColumn()->FieldName()); };
        grid.OnColExit = [this](TObject*) { events.push_back("colexit:" + grid.SelectedColumn()->FieldName()); };
        grid.OnExit = [this](TObject*) { events.push_back("exit:grid"); };
        cds.BeforePost = [this](TClientDataSet&) { events.push_back("beforepost"); };
        form.Show();
        grid.SetFocus();
        events.clear();
    }

    std::string Stored(TField& f, int recNo) {
        TDisplayRecord r(cds, recNo);
        return f.AsString();
    }
};

TEST_F(UiGrid, AColumnWithoutAWidthTakesTheWidthItsFieldOrTitleNeeds) {
    TDBGrid& other = form.Own<TDBGrid>(&form, "dbgOther");
    other.SetDataSource(&dts);
    for (const char* f : {"CODE", "NAME", "AMOUNT"}) other.Columns().Add().SetFieldName(f);
    other.Columns()[0].SetTitleCaption("Código");
    const int ch = TColumn::AverageCharWidth, margin = TColumn::CellMargin;
    EXPECT_EQ(other.Columns()[0].Width(), 6 * ch + margin);   // the title is wider than two characters
    EXPECT_EQ(other.Columns()[1].Width(), 30 * ch + margin);  // thirty characters of text
    EXPECT_EQ(other.Columns()[2].Width(), 10 * ch + margin);  // a number
    other.Columns()[1].SetWidth(79);
    EXPECT_EQ(other.Columns()[1].Width(), 79);                // a given width wins
}

TEST_F(UiGrid, CellsShowTheFieldsDisplayText) {
    amount->SetDisplayFormat("#,##0.00");
    status->OnGetText = [](TField& f, std::string& text, bool) { text = "[" + f.AsString() + "]"; };
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.CellText(1, 0), "02");
    EXPECT_EQ(grid.CellText(2, 1), "Devolução");
    EXPECT_EQ(grid.CellText(1, 3), "[B]");
    {
        TDisplayRecord r(cds, 1);
        EXPECT_EQ(grid.CellText(1, 2), amount->DisplayText());
    }
    EXPECT_EQ(grid.Row(), 0);  // reading other rows moved nothing
    EXPECT_EQ(grid.Columns()[3].TitleCaption(), "Status");
    EXPECT_EQ(grid.Columns()[0].TitleCaption(), "CODE");
    EXPECT_THROW(grid.CellText(3, 0), std::out_of_range);
}

TEST_F(UiGrid, TypingIntoABrowsedRowIsRefusedSilentlyByTheBeforeEditEvent) {
    ShownErrors shown;
    int beforeEdit = 0, keyPresses = 0;
    cds.BeforeEdit = [&](TClientDataSet&) {
        ++beforeEdit;
        Abort();
    };
    grid.OnKeyPress = [&](TObject*, char32_t&) { ++keyPresses; };
    EXPECT_FALSE(Application().Dispatch([&] { grid.TypeText("7"); }));
    EXPECT_EQ(keyPresses, 1);
    EXPECT_EQ(beforeEdit, 1);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_FALSE(grid.HasEditor());
    EXPECT_EQ(grid.CellText(0, 0), "01");
    EXPECT_TRUE(shown.messages.empty());
}

TEST_F(UiGrid, TypingPutsTheRowInEditAndTheEditorReplacesTheCellText) {
    grid.TypeText("9");
    EXPECT_EQ(cds.State(), dsEdit);
    ASSERT_TRUE(grid.HasEditor());
    EXPECT_EQ(grid.InplaceEditor()->Text(), "9");
    EXPECT_EQ(grid.GridText("CODE"), "9");  // the text being typed
    EXPECT_EQ(code->AsString(), "01");      // the field is untouched until the commit
    grid.TypeText("9x");                    // the field's size (2) limits the typing
    EXPECT_EQ(grid.InplaceEditor()->Text(), "99");
    EXPECT_EQ(grid.InplaceEditor()->SelStart(), 2);
}

TEST_F(UiGrid, MovingToAnotherCellCommitsThroughTheSetTextEvent) {
    Events setTexts;
    code->OnSetText = [&](TField& f, const std::string& text) {
        setTexts.push_back(text);
        f.SetAsString("0" + text);
    };
    grid.TypeText("5");
    grid.PressKey(VK_TAB);  // to NAME
    EXPECT_EQ(setTexts, (Events{"5"}));
    EXPECT_EQ(code->AsString(), "05");
    EXPECT_EQ(grid.SelectedIndex(), 1);
    EXPECT_EQ(events, (Events{"colexit:CODE", "colenter:NAME"}));
    EXPECT_EQ(cds.State(), dsEdit);  // the row stays open
}

TEST_F(UiGrid, ATextTheSetTextEventIgnoresStaysInTheCellForTheColumnExit) {
    code->OnSetText = [](TField&, const std::string&) {};  // recognises nothing
    std::string seenAtColExit;
    grid.OnColExit = [&](TObject*) { seenAtColExit = grid.GridText("CODE"); };
    grid.TypeText("7");
    grid.PressKey(VK_TAB);
    EXPECT_EQ(seenAtColExit, "7");       // the rule still sees what was typed
    EXPECT_EQ(code->AsString(), "01");   // and the field kept its value
}

TEST_F(UiGrid, CodeWritingTheEditedFieldReplacesTheTypedText) {
    grid.TypeText("7");
    ASSERT_EQ(grid.InplaceEditor()->Text(), "7");
    code->SetAsString("42");  // e.g. a value picked from a list
    EXPECT_EQ(grid.InplaceEditor()->Text(), "42");
    grid.PressKey(VK_TAB);    // leaving the cell keeps the picked value
    EXPECT_EQ(code->AsString(), "42");
}

TEST_F(UiGrid, EnterCommitsAndClosesTheEditor) {
    grid.SetSelectedIndex(2);
    grid.TypeText("12.5");
    grid.PressKey(VK_RETURN);
    EXPECT_FALSE(grid.HasEditor());
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 12.5);
    EXPECT_EQ(grid.SelectedIndex(), 2);
}

TEST_F(UiGrid, PostingTheRowFromOutsideCommitsTheEditorFirst) {
    grid.SetSelectedIndex(2);
    grid.TypeText("7");
    cds.Post();  // a toolbar confirm
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 7.0);
    EXPECT_FALSE(grid.HasEditor());
}

TEST_F(UiGrid, EscapeDropsTheTypedTextAndASecondEscapeCancelsTheRow) {
    grid.TypeText("4");
    grid.PressKey(VK_ESCAPE);
    EXPECT_FALSE(grid.HasEditor());
    EXPECT_EQ(grid.CellText(0, 0), "01");
    EXPECT_EQ(code->AsString(), "01");
    EXPECT_EQ(cds.State(), dsEdit);  // the edit itself is still open
    grid.PressKey(VK_ESCAPE);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_TRUE(std::find(events.begin(), events.end(), "beforepost") == events.end());
}

TEST_F(UiGrid, MovingToAnotherRowPostsTheOpenRow) {
    grid.TypeText("8");
    grid.PressKey(VK_DOWN);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(Stored(*code, 0), "8");
    EXPECT_EQ(events, (Events{"beforepost"}));
}

TEST_F(UiGrid, ClickOnAnotherRowPostsTheOpenRowToo) {
    grid.TypeText("6");
    grid.ClickCell(2, 2);
    EXPECT_EQ(Stored(*code, 0), "6");
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.SelectedIndex(), 2);
}

TEST_F(UiGrid, FailingPostKeepsTheRowOpenAndTheCursorOnIt) {
    ShownErrors shown;
    cds.BeforePost = [](TClientDataSet&) { throw hlv::EUserError("Mês deve ser informado."); };
    grid.TypeText("3");
    EXPECT_FALSE(Application().Dispatch([&] { grid.PressKey(VK_DOWN); }));
    EXPECT_EQ(cds.State(), dsEdit);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(shown.messages, (Events{"Mês deve ser informado."}));
}

TEST_F(UiGrid, ColumnExitThatRaisesKeepsTheCursorInTheColumn) {
    ShownErrors shown;
    grid.OnColExit = [&](TObject*) {
        events.push_back("colexit:" + grid.SelectedColumn()->FieldName());
        throw hlv::EUserError("Compõe receita deve ser maior ou igual a zero.");
    };
    EXPECT_FALSE(Application().Dispatch([&] { grid.PressKey(VK_TAB); }));
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(events, (Events{"colexit:CODE"}));  // no column entered
    EXPECT_FALSE(Application().Dispatch([&] { grid.ClickCell(0, 3); }));
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(shown.messages.size(), 2u);
}

TEST_F(UiGrid, ColumnExitSelectingAColumnItselfEndsTheMoveThere) {
    grid.SetSelectedIndex(2);
    events.clear();
    grid.OnColExit = [&](TObject*) {
        events.push_back("colexit:" + grid.SelectedColumn()->FieldName());
        grid.SetSelectedIndex(0);  // no column exit runs for this inner move
    };
    grid.PressKey(VK_TAB);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(events, (Events{"colexit:AMOUNT", "colenter:CODE"}));
}

TEST_F(UiGrid, SetTextFailureKeepsTheEditorAndTheColumn) {
    ShownErrors shown;
    grid.SetSelectedIndex(2);
    grid.TypeText("abc");
    EXPECT_FALSE(Application().Dispatch([&] { grid.PressKey(VK_TAB); }));
    EXPECT_EQ(grid.SelectedIndex(), 2);
    ASSERT_TRUE(grid.HasEditor());
    EXPECT_EQ(grid.InplaceEditor()->Text(), "abc");
    EXPECT_EQ(shown.messages.size(), 1u);
}

TEST_F(UiGrid, ReadOnlyColumnsAndGridsWithoutEditingTakeNoTyping) {
    int beforeEdit = 0;
    cds.BeforeEdit = [&](TClientDataSet&) { ++beforeEdit; };
    grid.SetSelectedIndex(1);  // NAME: read-only column
    grid.TypeText("x");
    EXPECT_EQ(beforeEdit, 0);
    EXPECT_FALSE(grid.HasEditor());

    grid.SetSelectedIndex(0);
    grid.SetOptions(TDBGridOptions(grid.Options()).Exclude(dgEditing));
    grid.TypeText("x");
    EXPECT_EQ(beforeEdit, 0);
    EXPECT_EQ(cds.State(), dsBrowse);

    grid.SetOptions(TDBGridOptions(grid.Options()).Include(dgEditing));
    status->SetReadOnly(true);
    grid.SetSelectedIndex(3);  // a read-only field
    grid.TypeText("x");
    EXPECT_EQ(beforeEdit, 0);
}

TEST_F(UiGrid, TabAtTheLastColumnLeavesTheGridCommittingTheEditor) {
    grid.SetSelectedIndex(3);
    grid.TypeText("Z");
    events.clear();
    grid.PressKey(VK_TAB);
    EXPECT_EQ(form.ActiveControl(), &edtAfter);
    EXPECT_EQ(status->AsString(), "Z");
    EXPECT_EQ(events, (Events{"exit:grid"}));
    EXPECT_FALSE(grid.HasEditor());

    grid.SetFocus();
    grid.SetSelectedIndex(0);
    grid.PressKey(VK_TAB, ssShift);  // before the first column: back to the previous control
    EXPECT_EQ(form.ActiveControl(), &edtBefore);
}

TEST_F(UiGrid, WithoutDgTabsTabMovesTheFocusAtOnce) {
    grid.SetOptions(TDBGridOptions(grid.Options()).Exclude(dgTabs));
    grid.PressKey(VK_TAB);
    EXPECT_EQ(form.ActiveControl(), &edtAfter);
    EXPECT_EQ(grid.SelectedIndex(), 0);
}

TEST_F(UiGrid, LeavingTheGridCancelsAnUntouchedInsertedRowWithCancelOnExit) {
    cds.Insert();
    ASSERT_EQ(cds.State(), dsInsert);
    edtAfter.SetFocus();
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 3);

    grid.SetOptions(TDBGridOptions(grid.Options()).Exclude(dgCancelOnExit));
    grid.SetFocus();
    cds.Insert();
    edtAfter.SetFocus();
    EXPECT_EQ(cds.State(), dsInsert);  // kept for the screen's exit rule
}

TEST_F(UiGrid, ExitCommitFailureKeepsTheFocusInTheGrid) {
    ShownErrors shown;
    grid.SetSelectedIndex(2);
    grid.TypeText("x1");
    EXPECT_FALSE(Application().Dispatch([&] { edtAfter.UserClick(); }));
    EXPECT_EQ(form.ActiveControl(), &grid);
    EXPECT_TRUE(std::find(events.begin(), events.end(), "exit:grid") == events.end());
}

TEST_F(UiGrid, FieldFocusRequestSelectsTheColumnFocusesTheGridAndShowsTheEditor) {
    edtBefore.SetFocus();
    events.clear();
    amount->FocusControl();
    EXPECT_EQ(form.ActiveControl(), &grid);
    EXPECT_EQ(grid.SelectedField(), amount);
    EXPECT_TRUE(grid.HasEditor());
    EXPECT_EQ(cds.State(), dsBrowse);  // showing the editor edits nothing yet
    EXPECT_EQ(events, (Events{"colexit:CODE", "colenter:AMOUNT"}));
}

TEST_F(UiGrid, CtrlDeleteDeletesAfterConfirmationUnlessTheKeyWasZeroed) {
    int asked = 0;
    bool answer = false;
    grid.ConfirmDeleteHook = [&](TDBGrid&) {
        ++asked;
        return answer;
    };
    grid.PressKey(VK_DELETE, ssCtrl);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cds.RecordCount(), 3);
    answer = true;
    grid.PressKey(VK_DELETE, ssCtrl);
    EXPECT_EQ(cds.RecordCount(), 2);

    grid.OnKeyDown = [](TObject*, WORD& key, TShiftState shift) {
        if (shift.Contains(ssCtrl) && key == VK_DELETE) key = 0;
    };
    grid.PressKey(VK_DELETE, TShiftState{ssCtrl, ssShift});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(cds.RecordCount(), 2);
}

TEST_F(UiGrid, EditButtonClickOnlyOnAColumnThatShowsOne) {
    int clicks = 0;
    grid.OnEditButtonClick = [&](TObject*) { ++clicks; };
    grid.ClickEditButton();
    EXPECT_EQ(clicks, 0);
    grid.Columns()[0].SetButtonStyle(cbsEllipsis);
    EXPECT_TRUE(grid.EditButtonShown());
    grid.ClickEditButton();
    EXPECT_EQ(clicks, 1);
    grid.SetEnabled(false);
    grid.ClickEditButton();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiGrid, DrawCellPaintsTheBrushThenCallsTheDrawingHandlerOnThatRow) {
    grid.SetColor(clInfoBk);
    TBitmap bmp(grid.Width(), grid.Height(), clBlack);
    struct Seen {
        int col;
        std::string value;
        bool selected;
        TColor brush;
    };
    std::vector<Seen> seen;
    grid.OnDrawColumnCell = [&](TObject*, const TRect& r, int dataCol, TColumn& column, TGridDrawState state) {
        seen.push_back({dataCol, column.Field()->AsString(), state.Contains(gdSelected), grid.Canvas().Brush.Color});
        EXPECT_EQ(r, grid.CellRect(dataCol == 0 ? 0 : 1, dataCol));
    };
    grid.DrawCell(0, 0, bmp.Canvas());
    grid.DrawCell(1, 3, bmp.Canvas());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].value, "01");
    EXPECT_TRUE(seen[0].selected);
    EXPECT_EQ(seen[0].brush, clHighlight);
    EXPECT_EQ(seen[1].value, "B");  // the row being drawn, not the current one
    EXPECT_FALSE(seen[1].selected);
    EXPECT_EQ(seen[1].brush, clInfoBk);
    TRect sel = grid.CellRect(0, 0), other = grid.CellRect(1, 3);
    EXPECT_EQ(bmp.Pixel(sel.Left + 1, sel.Top + 1), clHighlight);
    EXPECT_EQ(bmp.Pixel(other.Right - 1, other.Bottom - 1), clInfoBk);
    EXPECT_EQ(bmp.Canvas().Texts().back().Text, "B");
    EXPECT_EQ(grid.Row(), 0);

    // Without the focus the selection shows only with dgAlwaysShowSelection.
    edtAfter.SetFocus();
    grid.DrawCell(0, 0, bmp.Canvas());
    EXPECT_EQ(bmp.Pixel(sel.Left + 1, sel.Top + 1), clInfoBk);
    grid.SetOptions(TDBGridOptions(grid.Options()).Include(dgAlwaysShowSelection));
    grid.DrawCell(0, 0, bmp.Canvas());
    EXPECT_EQ(bmp.Pixel(sel.Left + 1, sel.Top + 1), clHighlight);
}

TEST_F(UiGrid, CellRectFollowsTitlesIndicatorLinesAndWidths) {
    grid.Columns()[0].SetWidth(30);
    grid.SetOptions({dgEditing, dgTitles});
    EXPECT_EQ(grid.CellRect(0, 0), Bounds(0, 17, 30, 17));
    EXPECT_EQ(grid.CellRect(2, 1), Bounds(30, 51, 64, 17));
    grid.SetOptions({dgIndicator, dgColLines, dgRowLines});
    EXPECT_EQ(grid.CellRect(1, 1), Bounds(11 + 1 + 30 + 1, 18, 64, 17));
    grid.SetOptions({dgTitles, dgRowLines});
    EXPECT_EQ(grid.TitleRect(1), Bounds(30, 0, 64, 17));
    EXPECT_EQ(grid.CellRect(0, 1), Bounds(30, 18, 64, 17));
}

TEST_F(UiGrid, ClosingTheSetDropsTheEditor) {
    grid.TypeText("1");
    ASSERT_TRUE(grid.HasEditor());
    cds.Close();
    EXPECT_FALSE(grid.HasEditor());
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.GridText("CODE"), "");
}

}  // namespace
