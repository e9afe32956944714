// Page control: change events only on the user's change, refused pages, and
// the focus leaving the old page.

#include <gtest/gtest.h>

#include "platform/data/DataError.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace hlv;
using hlv::test::EventLog;
using hlv::test::ShownErrors;
using Events = std::vector<std::string>;

namespace {

struct UiPageControl : ::testing::Test {
    TForm form{nullptr, "frm"};
    TEdit& edtHeader = form.Own<TEdit>(&form, "edtHeader");
    TPageControl& pgc = form.Own<TPageControl>(&form, "pgcPadrao");
    TTabSheet& tshPadrao = form.Own<TTabSheet>(&form, "tshPadrao");
    TTabSheet& tshReceita = form.Own<TTabSheet>(&form, "tshReceita");
    TEdit& edtPadrao = form.Own<TEdit>(&form, "edtPadrao");
    TEdit& edtReceita = form.Own<TEdit>(&form, "edtReceita");
    EventLog log;

    void SetUp() override {
        edtHeader.SetParent(&form);
        pgc.SetParent(&form);
        tshPadrao.SetPageControl(&pgc);
        tshReceita.SetPageControl(&pgc);
        edtPadrao.SetParent(&tshPadrao);
        edtReceita.SetParent(&tshReceita);
        pgc.OnChanging = [this](TObject*, bool&) { log.events.push_back("changing"); };
        pgc.OnChange = [this](TObject*) { log.events.push_back("change:" + pgc.ActivePage()->Name()); };
        for (TControl* c : form.AllControls()) log.Watch(*c);
        form.SetActiveControl(&edtHeader);
        form.Show();
        log.Clear();
    }
};

TEST_F(UiPageControl, FirstPageIsActiveAndOnlyItsControlsCanTakeTheFocus) {
    EXPECT_EQ(pgc.ActivePage(), &tshPadrao);
    EXPECT_TRUE(edtPadrao.CanFocus());
    EXPECT_FALSE(edtReceita.CanFocus());
    EXPECT_THROW(edtReceita.SetFocus(), EInvalidOperation);
}

TEST_F(UiPageControl, SettingThePageFromCodeRunsNoChangeEvent) {
    pgc.SetActivePage(&tshReceita);
    EXPECT_EQ(pgc.ActivePage(), &tshReceita);
    EXPECT_TRUE(edtReceita.CanFocus());
    EXPECT_FALSE(edtPadrao.CanFocus());
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(form.ActiveControl(), &edtHeader);
}

TEST_F(UiPageControl, UserChangeRunsChangingThenChange) {
    EXPECT_TRUE(pgc.UserSelectPage(&tshReceita));
    EXPECT_EQ(log.events, (Events{"exit:edtHeader", "enter:pgcPadrao", "changing", "change:tshReceita"}));
    EXPECT_EQ(form.ActiveControl(), &pgc);
    EXPECT_FALSE(pgc.UserSelectPage(&tshReceita));  // already active: nothing
    EXPECT_EQ(log.events.size(), 4u);
}

TEST_F(UiPageControl, DisabledOrHiddenPageCannotBeSelectedByTheUser) {
    tshReceita.SetEnabled(false);
    EXPECT_FALSE(pgc.UserSelectPage(&tshReceita));
    tshReceita.SetEnabled(true);
    tshReceita.SetTabVisible(false);
    EXPECT_FALSE(pgc.UserSelectPage(&tshReceita));
    EXPECT_EQ(pgc.ActivePage(), &tshPadrao);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(form.ActiveControl(), &edtHeader);

    pgc.SetActivePage(&tshReceita);  // code may still choose it
    EXPECT_EQ(pgc.ActivePage(), &tshReceita);
}

TEST_F(UiPageControl, ChangingHandlerMayRefuse) {
    pgc.OnChanging = [](TObject*, bool& allow) { allow = false; };
    EXPECT_FALSE(pgc.UserSelectPage(&tshReceita));
    EXPECT_EQ(pgc.ActivePage(), &tshPadrao);
    EXPECT_TRUE(std::find(log.events.begin(), log.events.end(), "change:tshReceita") == log.events.end());
}

TEST_F(UiPageControl, ChangingThePageWithTheFocusInsideLeavesTheOldPageFirst) {
    edtPadrao.SetFocus();
    log.Clear();
    pgc.SetActivePage(&tshReceita);
    EXPECT_EQ(log.events, (Events{"exit:edtPadrao", "exit:tshPadrao", "enter:tshReceita", "enter:edtReceita"}));
    EXPECT_EQ(form.ActiveControl(), &edtReceita);
}

TEST_F(UiPageControl, ExitThatRaisesOnTheOldPageStopsTheUsersChange) {
    ShownErrors shown;
    edtPadrao.SetFocus();
    edtPadrao.OnExit = [](TObject*) { throw hlv::EUserError("Tipo de operação deve ser informado."); };
    log.Clear();
    EXPECT_FALSE(Application().Dispatch([&] { pgc.UserSelectPage(&tshReceita); }));
    EXPECT_EQ(pgc.ActivePage(), &tshPadrao);
    EXPECT_EQ(form.ActiveControl(), &edtPadrao);
    EXPECT_TRUE(log.events.empty());  // neither changing nor change
    EXPECT_EQ(shown.messages, (Events{"Tipo de operação deve ser informado."}));
}

TEST_F(UiPageControl, PageIndexAndImageIndex) {
    EXPECT_EQ(tshPadrao.PageIndex(), 0);
    EXPECT_EQ(tshReceita.PageIndex(), 1);
    tshReceita.SetImageIndex(1);
    EXPECT_EQ(tshReceita.ImageIndex(), 1);
    pgc.SetActivePageIndex(1);
    EXPECT_EQ(pgc.ActivePageIndex(), 1);
    EXPECT_THROW(pgc.SetActivePageIndex(2), std::out_of_range);
}

}  // namespace
