// Focus moves: exit and enter order, exceptions in exit events, handlers that
// move the focus themselves, tab order, and the errors of impossible moves.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/DataError.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace hlv;
using hlv::test::EventLog;
using hlv::test::ShownErrors;
using Events = std::vector<std::string>;

namespace {

// form
//  panA: edtA1, edtA2
//  panB: panB1 (edtB1), edtB2
//  edtC
struct UiFocus : ::testing::Test {
    TForm form{nullptr, "frm"};
    TPanel& panA = form.Own<TPanel>(&form, "panA");
    TEdit& edtA1 = form.Own<TEdit>(&form, "edtA1");
    TEdit& edtA2 = form.Own<TEdit>(&form, "edtA2");
    TPanel& panB = form.Own<TPanel>(&form, "panB");
    TPanel& panB1 = form.Own<TPanel>(&form, "panB1");
    TEdit& edtB1 = form.Own<TEdit>(&form, "edtB1");
    TEdit& edtB2 = form.Own<TEdit>(&form, "edtB2");
    TEdit& edtC = form.Own<TEdit>(&form, "edtC");
    EventLog log;

    void SetUp() override {
        panA.SetParent(&form);
        edtA1.SetParent(&panA);
        edtA2.SetParent(&panA);
        panB.SetParent(&form);
        panB1.SetParent(&panB);
        edtB1.SetParent(&panB1);
        edtB2.SetParent(&panB);
        edtC.SetParent(&form);
        for (TControl* c : form.AllControls()) log.Watch(*c);
        form.SetActiveControl(&edtA1);
        form.Show();
        log.Clear();
    }
};

TEST_F(UiFocus, ShowFocusesTheActiveControlWithItsEnterEvents) {
    TForm f{nullptr, "f"};
    TPanel& p = f.Own<TPanel>(&f, "p");
    TEdit& e1 = f.Own<TEdit>(&f, "e1");
    TEdit& e2 = f.Own<TEdit>(&f, "e2");
    p.SetParent(&f);
    e1.SetParent(&p);
    e2.SetParent(&p);
    EventLog l;
    l.Watch(p);
    l.Watch(e1);
    l.Watch(e2);
    f.OnActivate = [&](TObject*) { l.events.push_back("activate"); };
    f.SetActiveControl(&e2);
    EXPECT_EQ(f.ActiveControl(), nullptr);  // not shown yet: only remembered
    f.Show();
    EXPECT_EQ(f.ActiveControl(), &e2);
    EXPECT_EQ(l.events, (Events{"enter:p", "enter:e2", "activate"}));
}

TEST_F(UiFocus, MoveBetweenPanelsExitsOutwardThenEntersInward) {
    edtB1.SetFocus();
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "exit:panA", "enter:panB", "enter:panB1", "enter:edtB1"}));
    EXPECT_TRUE(edtB1.Focused());
    EXPECT_EQ(form.ActiveControl(), &edtB1);

    log.Clear();
    edtA2.SetFocus();
    EXPECT_EQ(log.events, (Events{"exit:edtB1", "exit:panB1", "exit:panB", "enter:panA", "enter:edtA2"}));
}

TEST_F(UiFocus, MoveWithinOnePanelTouchesOnlyTheTwoControls) {
    edtA2.SetFocus();
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "enter:edtA2"}));
    edtB1.SetFocus();
    log.Clear();
    edtB2.SetFocus();  // from inside panB1 to panB: panB1 is left, panB is not
    EXPECT_EQ(log.events, (Events{"exit:edtB1", "exit:panB1", "enter:edtB2"}));
}

TEST_F(UiFocus, FocusingTheFocusedControlRunsNothing) {
    edtA1.SetFocus();
    EXPECT_TRUE(log.events.empty());
}

TEST_F(UiFocus, ExitThatRaisesKeepsTheFocusAndIsShownOnce) {
    ShownErrors shown;
    int exits = 0;
    edtA1.OnExit = [&](TObject*) {
        ++exits;
        throw hlv::EUserError("Empresa não cadastrada.");
    };
    EXPECT_FALSE(Application().Dispatch([&] { edtB1.UserClick(); }));
    EXPECT_EQ(form.ActiveControl(), &edtA1);
    EXPECT_EQ(shown.messages, (Events{"Empresa não cadastrada."}));
    EXPECT_TRUE(log.events.empty());  // no panel exit, no enter anywhere

    // The control was never left, so the next attempt checks it again.
    EXPECT_FALSE(Application().Dispatch([&] { form.PressKey(VK_TAB); }));
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(form.ActiveControl(), &edtA1);
    EXPECT_EQ(shown.messages.size(), 2u);
}

TEST_F(UiFocus, SilentAbortFromAnExitIsNeverShown) {
    ShownErrors shown;
    edtA1.OnExit = [](TObject*) { Abort(); };
    EXPECT_FALSE(Application().Dispatch([&] { edtB1.SetFocus(); }));
    EXPECT_EQ(form.ActiveControl(), &edtA1);
    EXPECT_TRUE(shown.messages.empty());
}

TEST_F(UiFocus, ContainerExitThatRaisesKeepsTheFocusInsideAndRechecksTheControl) {
    ShownErrors shown;
    bool refuse = true;
    panA.OnExit = [&](TObject*) {
        log.events.push_back("exit:panA");
        if (refuse) throw hlv::EUserError("refused");
    };
    EXPECT_FALSE(Application().Dispatch([&] { edtB1.SetFocus(); }));
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "exit:panA"}));
    EXPECT_EQ(form.ActiveControl(), &edtA1);

    log.Clear();
    refuse = false;
    EXPECT_TRUE(Application().Dispatch([&] { edtB1.SetFocus(); }));
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "exit:panA", "enter:panB", "enter:panB1", "enter:edtB1"}));
    EXPECT_EQ(shown.messages.size(), 1u);
}

TEST_F(UiFocus, HandlerMovingTheFocusInsideAnExitReplacesTheMove) {
    edtA1.OnExit = [&](TObject*) {
        log.events.push_back("exit:edtA1");
        edtA2.SetFocus();
    };
    edtB1.SetFocus();
    EXPECT_EQ(form.ActiveControl(), &edtA2);
    // edtA1 is already left when its exit runs; the new move only enters edtA2.
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "enter:edtA2"}));
}

TEST_F(UiFocus, ContainerExitPuttingTheFocusBackAndRaisingReentersThePanel) {
    ShownErrors shown;
    panA.OnExit = [&](TObject*) {
        log.events.push_back("exit:panA");
        edtA2.SetFocus();
        throw hlv::EUserError("Tabela não cadastrada.");
    };
    EXPECT_FALSE(Application().Dispatch([&] { edtC.UserClick(); }));
    EXPECT_EQ(form.ActiveControl(), &edtA2);
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "exit:panA", "enter:panA", "enter:edtA2"}));
    EXPECT_EQ(shown.messages, (Events{"Tabela não cadastrada."}));
}

TEST_F(UiFocus, HandlerSendingTheFocusBackToTheControlBeingLeftKeepsIt) {
    edtA1.OnExit = [&](TObject*) {
        log.events.push_back("exit:edtA1");
        edtA1.SetFocus();
    };
    edtB1.SetFocus();
    EXPECT_EQ(form.ActiveControl(), &edtA1);
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "enter:edtA1"}));
}

TEST_F(UiFocus, EnterHandlerMovingTheFocusOnStopsTheFirstMove) {
    panB.OnEnter = [&](TObject*) {
        log.events.push_back("enter:panB");
        edtC.SetFocus();
    };
    edtB1.SetFocus();
    EXPECT_EQ(form.ActiveControl(), &edtC);
    EXPECT_EQ(log.events, (Events{"exit:edtA1", "exit:panA", "enter:panB", "exit:panB", "enter:edtC"}));
}

TEST_F(UiFocus, TabFollowsTabOrderAndSkipsWhatCannotTakeTheFocus) {
    edtA2.SetEnabled(false);           // disabled
    panB1.SetEnabled(false);           // edtB1 inside a disabled panel
    edtC.SetTabStop(false);            // not a tab stop
    form.PressKey(VK_TAB);
    EXPECT_EQ(form.ActiveControl(), &edtB2);
    form.PressKey(VK_TAB);             // wraps around
    EXPECT_EQ(form.ActiveControl(), &edtA1);
    form.PressKey(VK_TAB, ssShift);
    EXPECT_EQ(form.ActiveControl(), &edtB2);

    edtB2.SetVisible(false);
    form.PressKey(VK_TAB);
    // edtB2 hidden while focused: the next one after it in order is edtA1
    EXPECT_EQ(form.ActiveControl(), &edtA1);
}

TEST_F(UiFocus, DisablingThePanelOfTheFocusedControlTakesTheFocusAwayWithExits) {
    edtB1.SetFocus();
    log.Clear();
    panB.SetEnabled(false);
    EXPECT_EQ(form.ActiveControl(), nullptr);
    EXPECT_EQ(log.events, (Events{"exit:edtB1", "exit:panB1", "exit:panB"}));
    log.Clear();
    edtA1.SetFocus();  // nothing left to exit
    EXPECT_EQ(log.events, (Events{"enter:panA", "enter:edtA1"}));
    log.Clear();
    edtA2.SetEnabled(false);  // not the focused one: nothing happens
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(form.ActiveControl(), &edtA1);
}

TEST_F(UiFocus, TabOrderPropertyDecidesTheSequence) {
    edtA1.SetTabOrder(1);
    edtA2.SetTabOrder(0);
    panA.SetTabOrder(5);  // panA after panB and edtC
    std::vector<TWinControl*> seq = form.TabSequence(true);
    std::vector<TWinControl*> expected{&edtB1, &edtB2, &edtC, &edtA2, &edtA1};
    EXPECT_EQ(seq, expected);
}

TEST_F(UiFocus, TabInAnEditNeverReachesItsKeyEvents) {
    int keyDowns = 0, keyPresses = 0;
    edtA1.OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keyDowns; };
    edtA1.OnKeyPress = [&](TObject*, char32_t&) { ++keyPresses; };
    form.PressKey(VK_TAB);
    EXPECT_EQ(form.ActiveControl(), &edtA2);
    EXPECT_EQ(keyDowns, 0);
    EXPECT_EQ(keyPresses, 0);
}

struct CannotFocusCase {
    const char* what;
    void (*spoil)(UiFocus&);
    const char* expectedWord;
};

TEST_F(UiFocus, FocusingWhatCannotTakeTheFocusIsAClearError) {
    const CannotFocusCase cases[] = {
        {"disabled", [](UiFocus& f) { f.edtB1.SetEnabled(false); }, "disabled"},
        {"hidden", [](UiFocus& f) { f.edtB1.SetVisible(false); }, "not visible"},
        {"disabled parent", [](UiFocus& f) { f.panB.SetEnabled(false); }, "disabled"},
        {"hidden parent", [](UiFocus& f) { f.panB1.SetVisible(false); }, "not visible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edtB1.SetEnabled(true);
        edtB1.SetVisible(true);
        panB.SetEnabled(true);
        panB1.SetVisible(true);
        c.spoil(*this);
        try {
            edtB1.SetFocus();
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidOperation& e) {
            std::string m = e.what();
            EXPECT_NE(m.find("edtB1"), std::string::npos) << m;
            EXPECT_NE(m.find(c.expectedWord), std::string::npos) << m;
        }
        EXPECT_EQ(form.ActiveControl(), &edtA1);
        EXPECT_TRUE(log.events.empty());
    }
}

TEST_F(UiFocus, ControlsOnAFormNotShownCannotTakeTheFocus) {
    TForm hidden{nullptr, "hidden"};
    TEdit& e = hidden.Own<TEdit>(&hidden, "edtHidden");
    e.SetParent(&hidden);
    EXPECT_FALSE(e.CanFocus());
    EXPECT_THROW(e.SetFocus(), EInvalidOperation);
}

TEST_F(UiFocus, FlatButtonNeverTakesTheFocusAndADisabledOneDoesNothing) {
    TFlatButton& btn = form.Own<TFlatButton>(&form, "sbtIncluir");
    btn.SetParent(&form);
    int clicks = 0;
    btn.OnClick = [&](TObject*) { ++clicks; };
    btn.UserClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.ActiveControl(), &edtA1);
    EXPECT_TRUE(log.events.empty());
    EXPECT_THROW(btn.SetFocus(), EInvalidOperation);

    btn.SetEnabled(false);
    btn.UserClick();
    EXPECT_EQ(clicks, 1);
    btn.SetEnabled(true);
    panB.SetEnabled(false);
    btn.SetParent(&panB);  // inside a disabled panel
    btn.UserClick();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFocus, ClickOnAPanelDoesNotMoveTheFocusButOnAnEditDoes) {
    panB.UserClick();
    EXPECT_EQ(form.ActiveControl(), &edtA1);
    edtB2.UserClick();
    EXPECT_EQ(form.ActiveControl(), &edtB2);
}

TEST_F(UiFocus, ChangeListenersHearFocusAndStateChanges) {
    std::vector<std::string> heard;
    int id = form.AddChangeListener(
        [&](TComponent& c, std::string_view p) { heard.push_back(c.Name() + "." + std::string(p)); });
    edtA2.SetFocus();
    edtB2.SetEnabled(false);
    edtB2.SetEnabled(false);  // no change, no notice
    form.RemoveChangeListener(id);
    edtB2.SetEnabled(true);
    EXPECT_EQ(heard, (Events{"edtA1.Focus", "edtA2.Focus", "edtB2.Enabled"}));
}

TEST_F(UiFocus, AllControlsListsTheTreeParentsFirst) {
    std::vector<std::string> names;
    for (TControl* c : form.AllControls()) names.push_back(c->Name());
    EXPECT_EQ(names, (Events{"panA", "edtA1", "edtA2", "panB", "panB1", "edtB1", "edtB2", "edtC"}));
}

TEST_F(UiFocus, DestroyingTheFocusedControlLeavesNoDanglingFocus) {
    TEdit* e = &form.Own<TEdit>(&form, "edtTemp");
    e->SetParent(&panA);
    e->SetFocus();
    e->SetParent(nullptr);  // out of the form
    EXPECT_EQ(form.ActiveControl(), nullptr);
    edtC.SetFocus();
    EXPECT_EQ(form.ActiveControl(), &edtC);
}

}  // namespace
