// The keyboard of a form: menu shortcuts, Enter as Tab in the edits that
// ask for it, the lookup key of an edit and of a grid cell, Ctrl+Tab between
// pages, and a navigator over an empty set.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace hlv;

namespace {

TEST(UiShortCut, TextsAreReadAndWrittenBack) {
    struct Case {
        const char* text;
        WORD key;
        TShiftState shift;
        const char* shown;
    };
    const Case cases[] = {
        {"Ins", VK_INSERT, {}, "Ins"},
        {"Insert", VK_INSERT, {}, "Ins"},
        {"Ctrl+Del", VK_DELETE, ssCtrl, "Ctrl+Del"},
        {"F5", static_cast<WORD>(VK_F1 + 4), {}, "F5"},
        {"F12", static_cast<WORD>(VK_F1 + 11), {}, "F12"},
        {"Ctrl+Enter", VK_RETURN, ssCtrl, "Ctrl+Enter"},
        {"ctrl+b", 'B', ssCtrl, "Ctrl+B"},
        {"Ctrl+Shift+Tab", VK_TAB, {ssCtrl, ssShift}, "Shift+Ctrl+Tab"},
        {"Alt+Down", VK_DOWN, ssAlt, "Alt+Down"},
        {"Ctrl+2", '2', ssCtrl, "Ctrl+2"},
    };
    for (const Case& c : cases) {
        const TShortCut sc = TextToShortCut(c.text);
        EXPECT_EQ(sc.key, c.key) << c.text;
        EXPECT_EQ(sc.shift.Bits(), c.shift.Bits()) << c.text;
        EXPECT_EQ(ShortCutToText(sc), c.shown) << c.text;
    }
    EXPECT_TRUE(TextToShortCut("").Empty());
    EXPECT_EQ(ShortCutToText(TShortCut{}), "");
    for (const char* bad : {"Hyper+A", "Ctrl+", "F13", "F0", "Ctrl+Foo", "AB"})
        EXPECT_THROW(TextToShortCut(bad), std::invalid_argument) << bad;
}

struct UiKeyboard : ::testing::Test {
    TForm form{nullptr, "frm"};
    TMainMenu& menu = form.Own<TMainMenu>(&form, "mnuMenu");
    TMenuItem& mnuManutencao = form.Own<TMenuItem>(&form, "mnuManutencao");
    TMenuItem& mnuIncluir = form.Own<TMenuItem>(&form, "mnuIncluir");
    TMenuItem& mnuLinha = form.Own<TMenuItem>(&form, "mnuLinha");
    TEdit& edtA = form.Own<TEdit>(&form, "edtA");
    TEdit& edtName = form.Own<TEdit>(&form, "edtName");
    TEdit& edtB = form.Own<TEdit>(&form, "edtB");
    int inserts = 0;
    std::vector<std::string> keysSeen;

    void SetUp() override {
        form.SetMenu(&menu);
        menu.Items().Add(&mnuManutencao);
        mnuManutencao.Add(&mnuIncluir);
        mnuManutencao.Add(&mnuLinha);
        mnuLinha.SetCaption("-");
        mnuIncluir.SetShortCutText("Ins");
        mnuIncluir.OnClick = [this](TObject*) { ++inserts; };
        for (TEdit* e : {&edtA, &edtName, &edtB}) {
            e->SetParent(&form);
            e->SetTabStop(true);
            e->OnKeyDown = [this, e](TObject*, WORD& key, TShiftState) {
                keysSeen.push_back(e->Name() + ":" + std::to_string(key));
            };
        }
        // A box that shows a name: reachable by a click, not by Tab.
        edtName.SetTabStop(false);
        form.Show();
    }
};

TEST_F(UiKeyboard, AShortCutRunsItsEnabledItemBeforeTheControlSeesTheKey) {
    form.PressKey(VK_INSERT);
    EXPECT_EQ(inserts, 1);
    EXPECT_TRUE(keysSeen.empty());

    // Disabled (or under a disabled menu): the key goes on to the control.
    mnuIncluir.SetEnabled(false);
    form.PressKey(VK_INSERT);
    mnuIncluir.SetEnabled(true);
    mnuManutencao.SetEnabled(false);
    form.PressKey(VK_INSERT);
    mnuManutencao.SetEnabled(true);
    mnuIncluir.SetVisible(false);
    form.PressKey(VK_INSERT);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(keysSeen, (std::vector<std::string>(3, "edtA:" + std::to_string(VK_INSERT))));

    // Another modifier is another key; a separator never takes a shortcut.
    mnuIncluir.SetVisible(true);
    keysSeen.clear();
    form.PressKey(VK_INSERT, ssCtrl);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(keysSeen.size(), 1u);
    EXPECT_EQ(menu.FindShortCut(TShortCut{VK_INSERT, {}}), &mnuIncluir);
    mnuLinha.SetShortCutText("F6");
    EXPECT_EQ(menu.FindShortCut(TShortCut{static_cast<WORD>(VK_F1 + 5), {}}), nullptr);
}

TEST_F(UiKeyboard, ABoxThatIsNoTabStopIsPassedOverAndEnterMovesOnWhereAsked) {
    ASSERT_EQ(form.ActiveControl(), &edtA);
    form.PressKey(VK_TAB);
    EXPECT_EQ(form.ActiveControl(), &edtB);
    form.PressKey(VK_TAB, ssShift);
    EXPECT_EQ(form.ActiveControl(), &edtA);

    // Without EnterAsTab, Enter is a key of the edit.
    form.PressKey(VK_RETURN);
    EXPECT_EQ(form.ActiveControl(), &edtA);
    EXPECT_EQ(keysSeen, (std::vector<std::string>{"edtA:" + std::to_string(VK_RETURN)}));

    edtA.SetEnterAsTab(true);
    keysSeen.clear();
    test::EventLog log;
    log.Watch(edtA);
    log.Watch(edtB);
    form.PressKey(VK_RETURN);
    EXPECT_EQ(form.ActiveControl(), &edtB);
    EXPECT_EQ(log.events, (std::vector<std::string>{"exit:edtA", "enter:edtB"}));
    EXPECT_TRUE(keysSeen.empty());
    // Enter with a modifier stays a key.
    edtB.SetEnterAsTab(true);
    form.PressKey(VK_RETURN, ssCtrl);
    EXPECT_EQ(form.ActiveControl(), &edtB);
}

TEST_F(UiKeyboard, TheLookupKeysOfAnEditClickItsLookupControl) {
    TFlatButton& lookup = form.Own<TFlatButton>(&form, "btnLookup");
    lookup.SetParent(&form);
    int lookups = 0;
    lookup.OnClick = [&](TObject*) { ++lookups; };
    edtA.SetLookupControl(&lookup);
    struct Case {
        WORD key;
        TShiftState shift;
        int lookups;
    };
    for (const Case& c : {Case{VK_F2, {}, 1}, Case{VK_DOWN, ssAlt, 2}, Case{VK_DOWN, {}, 2}, Case{VK_F2, ssShift, 2}}) {
        form.PressKey(c.key, c.shift);
        EXPECT_EQ(lookups, c.lookups) << c.key;
    }
    lookup.SetEnabled(false);
    form.PressKey(VK_F2);
    EXPECT_EQ(lookups, 2);
    // No lookup: F2 does nothing, and the text stays as it was.
    edtB.SetText("abc");
    edtB.SetFocus();
    form.PressKey(VK_F2);
    EXPECT_EQ(edtB.Text(), "abc");
}

TEST_F(UiKeyboard, CtrlTabBringsTheNextPageForwardAsAClickOnItsTab) {
    TPageControl& pc = form.Own<TPageControl>(&form, "pgc");
    pc.SetParent(&form);
    TTabSheet* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = &form.Own<TTabSheet>(&form, "tsh" + std::to_string(i));
        pages[i]->SetPageControl(&pc);
    }
    TEdit& inPage = form.Own<TEdit>(&form, "edtInPage");
    inPage.SetParent(pages[0]);
    inPage.SetTabStop(true);
    pc.SetActivePage(pages[0]);
    int changes = 0;
    pc.OnChange = [&](TObject*) { ++changes; };
    inPage.SetFocus();

    form.PressKey(VK_TAB, ssCtrl);
    EXPECT_EQ(pc.ActivePage(), pages[1]);
    EXPECT_EQ(changes, 1);
    // A disabled page is passed over, and the pages wrap around.
    pages[2]->SetEnabled(false);
    form.PressKey(VK_TAB, ssCtrl);
    EXPECT_EQ(pc.ActivePage(), pages[0]);
    form.PressKey(VK_TAB, {ssCtrl, ssShift});
    EXPECT_EQ(pc.ActivePage(), pages[1]);
    EXPECT_EQ(changes, 3);
    // A refusal of the change keeps the page.
    pc.OnChanging = [](TObject*, bool& allow) { allow = false; };
    form.PressKey(VK_TAB, ssCtrl);
    EXPECT_EQ(pc.ActivePage(), pages[1]);
    // From a control outside any page control, the form's page control turns.
    pc.OnChanging = nullptr;
    edtA.SetFocus();
    form.PressKey(VK_TAB, ssCtrl);
    EXPECT_EQ(pc.ActivePage(), pages[0]);
}

struct UiGridKeys : ::testing::Test {
    TForm form{nullptr, "frm"};
    TClientDataSet& set = form.Own<TClientDataSet>(&form, "cds");
    TDataSource& source = form.Own<TDataSource>(&form, "dts");
    TDBGrid& grid = form.Own<TDBGrid>(&form, "dbg");
    TDBNavigator& nav = form.Own<TDBNavigator>(&form, "dbn");
    int buttonClicks = 0;

    void SetUp() override {
        set.AddField("CODE", TFieldType::ftString, 5);
        set.AddField("STATUS", TFieldType::ftString, 1);
        DataPacket empty;
        empty.columns = {{"CODE", TFieldType::ftString, 5}, {"STATUS", TFieldType::ftString, 1}};
        set.SetData(empty);
        source.SetDataSet(&set);
        grid.SetParent(&form);
        grid.SetBounds(0, 0, 300, 200);
        grid.SetDataSource(&source);
        grid.Columns().Add().SetFieldName("CODE");
        grid.Columns().Add().SetFieldName("STATUS");
        grid.OnEditButtonClick = [this](TObject*) { ++buttonClicks; };
        nav.SetParent(&form);
        nav.SetDataSource(&source);
        form.Show();
        grid.SetFocus();
    }
    void AddRow(const char* code, const char* status) {
        set.Append();
        set.FieldByName("CODE").SetAsString(code);
        set.FieldByName("STATUS").SetAsString(status);
        set.Post();
    }
};

TEST_F(UiGridKeys, F2AndAltDownOpenTheCellsLookupWhereItHasOne) {
    AddRow("01", "P");
    grid.Columns()[0].SetButtonStyle(cbsEllipsis);
    form.PressKey(VK_F2);
    form.PressKey(VK_DOWN, ssAlt);
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_FALSE(grid.HasEditor());

    // A cell without a button: F2 opens the editor, Alt+Down does nothing.
    grid.Columns()[0].SetButtonStyle(cbsNone);
    form.PressKey(VK_DOWN, ssAlt);
    EXPECT_EQ(set.RecNo(), 1);
    form.PressKey(VK_F2);
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_TRUE(grid.HasEditor());
}

TEST_F(UiGridKeys, ACellHintReadsTheRowOfItsCell) {
    AddRow("01", "C");
    AddRow("02", "B");
    set.First();
    EXPECT_EQ(grid.CellHint(1, 1), "");  // no handler
    grid.OnGetCellHint = [](TObject*, TColumn& column, std::string& hint) {
        hint = column.FieldName() + "=" + column.Field()->AsString();
    };
    EXPECT_EQ(grid.CellHint(1, 1), "STATUS=B");
    EXPECT_EQ(grid.CellHint(0, 0), "CODE=01");
    EXPECT_EQ(set.RecNo(), 1);  // the cursor did not move
    EXPECT_EQ(grid.CellHint(2, 0), "");
    EXPECT_EQ(grid.CellHint(0, 5), "");
}

TEST_F(UiGridKeys, ANavigatorOverAnEmptySetHasNowhereToGo) {
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast}) EXPECT_FALSE(nav.ButtonEnabled(b)) << b;
    EXPECT_TRUE(nav.ButtonEnabled(nbInsert));
    AddRow("01", "P");
    AddRow("02", "P");
    set.First();
    EXPECT_FALSE(nav.ButtonEnabled(nbFirst));
    EXPECT_FALSE(nav.ButtonEnabled(nbPrior));
    EXPECT_TRUE(nav.ButtonEnabled(nbNext));
    EXPECT_TRUE(nav.ButtonEnabled(nbLast));
}

}  // namespace
