#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/Abort.h"
#include "platform/hostlib/Busy.h"
#include "platform/hostlib/Config.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

using namespace hlv;

namespace {

class HostRoutinesTest : public ::testing::Test {
protected:
    ScriptedHostServices host;
    THostServicesScope scope{host};
};

}  // namespace

TEST_F(HostRoutinesTest, MensErroShowsOnceThenRaisesTheSilentAbort) {
    EXPECT_THROW(MensErro("Empresa não cadastrada.", true), EAbort);
    EXPECT_EQ(host.Errors(), std::vector<std::string>{"Empresa não cadastrada."});
    EXPECT_EQ(host.Log(), "error: Empresa não cadastrada.");
}

TEST_F(HostRoutinesTest, MensErroWithoutRaiseOnlyShows) {
    EXPECT_NO_THROW(MensErro("Aviso", false));
    EXPECT_EQ(host.Errors(), std::vector<std::string>{"Aviso"});
}

TEST_F(HostRoutinesTest, BusyShowAndHideFrameTheCursor) {
    ActiveShowAvi(nullptr, 6);
    EXPECT_TRUE(ShowAviActive());
    EXPECT_TRUE(host.BusyOnScreen());
    EXPECT_EQ(host.Cursor(), THostCursor::crHourGlass);
    DeactiveShowAvi();
    EXPECT_FALSE(ShowAviActive());
    EXPECT_EQ(host.Log(), "busy: show kind 6\ncursor: hourglass\nbusy: hide\ncursor: default");
}

TEST_F(HostRoutinesTest, SecondShowReplacesAndOneHideEndsAll) {
    ActiveShowAvi(nullptr, 6);
    ActiveShowAvi(nullptr, 1, "Processando o cálculo da receita bruta no servidor..");
    ASSERT_EQ(host.BusyShows().size(), 2u);
    EXPECT_EQ(host.BusyShows()[1].kind, 1);
    EXPECT_EQ(host.BusyShows()[1].caption, "Processando o cálculo da receita bruta no servidor..");
    EXPECT_FALSE(host.BusyShows()[0].caption.has_value());
    DeactiveShowAvi();
    EXPECT_FALSE(host.BusyOnScreen());
    EXPECT_FALSE(ShowAviActive());
    EXPECT_EQ(host.Cursor(), THostCursor::crDefault);
    DeactiveShowAvi();  // nothing left to hide
    EXPECT_EQ(host.BusyHides(), 1);
    EXPECT_EQ(host.Log(),
              "busy: show kind 6\ncursor: hourglass\n"
              "busy: show kind 1 \"Processando o cálculo da receita bruta no servidor..\"\n"
              "busy: hide\ncursor: default");
}

TEST_F(HostRoutinesTest, HideWithNothingShownDoesNothing) {
    DeactiveShowAvi();
    EXPECT_TRUE(host.Lines().empty());
}

TEST_F(HostRoutinesTest, ShowForOneHostIsNotHiddenOnTheNext) {
    {
        ScriptedHostServices other;
        THostServicesScope inner(other);
        ActiveShowAvi(nullptr, 0);
        EXPECT_TRUE(ShowAviActive());
    }
    EXPECT_FALSE(ShowAviActive());
    DeactiveShowAvi();
    EXPECT_TRUE(host.Lines().empty());
    ActiveShowAvi(nullptr, 0);  // a fresh show here sets the cursor again
    EXPECT_EQ(host.Log(), "busy: show kind 0\ncursor: hourglass");
    DeactiveShowAvi();
}

// The named kinds reach the host as the numbers it knows them by.
TEST_F(HostRoutinesTest, BusyScopeShowsItsKindByTheHostsNumber) {
    const struct {
        TBusyKind kind;
        const char* line;
    } cases[] = {
        {TBusyKind::Connecting, "busy: show kind 0"},
        {TBusyKind::Updating, "busy: show kind 1"},
        {TBusyKind::Querying, "busy: show kind 6"},
    };
    for (const auto& c : cases) {
        host.ClearLog();
        {
            TBusyScope busy(c.kind);
            EXPECT_TRUE(ShowAviActive()) << c.line;
        }
        EXPECT_EQ(host.Log(), std::string(c.line) + "\ncursor: hourglass\nbusy: hide\ncursor: default");
    }
}

TEST_F(HostRoutinesTest, BusyScopeHidesWhenAFailureLeavesIt) {
    EXPECT_THROW(
        {
            TBusyScope busy(TBusyKind::Updating, "Processando o cálculo da receita bruta no servidor..");
            throw std::runtime_error("recusado");
        },
        std::runtime_error);
    EXPECT_FALSE(ShowAviActive());
    EXPECT_FALSE(host.BusyOnScreen());
    EXPECT_EQ(host.Log(),
              "busy: show kind 1 \"Processando o cálculo da receita bruta no servidor..\"\n"
              "cursor: hourglass\nbusy: hide\ncursor: default");
}

// Hidden for a question, shown again with another kind for the work that
// follows, hidden once at the end.
TEST_F(HostRoutinesTest, BusyScopeHideAndShowAgain) {
    {
        TBusyScope busy(TBusyKind::Querying);
        busy.Hide();
        EXPECT_FALSE(ShowAviActive());
        busy.Show(TBusyKind::Updating, "Calculando");
        EXPECT_TRUE(ShowAviActive());
    }
    EXPECT_FALSE(ShowAviActive());
    EXPECT_EQ(host.BusyHides(), 2);
    EXPECT_EQ(host.Log(),
              "busy: show kind 6\ncursor: hourglass\nbusy: hide\ncursor: default\n"
              "busy: show kind 1 \"Calculando\"\ncursor: hourglass\nbusy: hide\ncursor: default");
}

// A scope that hid its animation leaves alone one shown after that by
// someone else; one still showing its own takes off whatever is on screen,
// as shows do not stack.
TEST_F(HostRoutinesTest, BusyScopeEndHidesOnlyWhileItShows) {
    {
        TBusyScope busy(TBusyKind::Querying);
        busy.Hide();
        ActiveShowAvi(nullptr, 0);
    }
    EXPECT_TRUE(ShowAviActive());
    DeactiveShowAvi();

    {
        TBusyScope busy(TBusyKind::Querying);
        ActiveShowAvi(nullptr, 1);  // a routine called inside the scope
    }
    EXPECT_FALSE(ShowAviActive());
    EXPECT_EQ(host.BusyHides(), 3);
}

namespace {

// A host whose animation cannot be taken off.
class HideFailingHost : public ScriptedHostServices {
public:
    void HideBusy() override { throw std::runtime_error("sem janela"); }
};

}  // namespace

namespace {

// A host that notes the window each show is made over.
class WindowRecordingHost : public ScriptedHostServices {
public:
    void ShowBusy(TComponent* window, int kind, const std::optional<std::string>& caption) override {
        windows.push_back(window);
        ScriptedHostServices::ShowBusy(window, kind, caption);
    }
    std::vector<TComponent*> windows;
};

}  // namespace

// Every show of a scope, the first and a later one, is over the main form
// the application has at that moment.
TEST(BusyScopeWindow, ShownOverTheApplicationsMainForm) {
    WindowRecordingHost recording;
    THostServicesScope installed(recording);
    TForm main(nullptr, "frmPrincipal");
    TForm* const before = Application().MainForm();
    Application().SetMainForm(&main);
    {
        TBusyScope busy(TBusyKind::Querying);
        busy.Show(TBusyKind::Updating, "Calculando");
    }
    Application().SetMainForm(before);
    EXPECT_EQ(recording.windows, (std::vector<TComponent*>{&main, &main}));
}

// The end of a scope never turns into a crash, and the failure that is
// leaving it is the one the caller gets; an explicit Hide reports the host's.
TEST(BusyScopeHostFailure, EndSwallowsTheHostsFailureHidePassesItOn) {
    HideFailingHost failing;
    THostServicesScope installed(failing);
    EXPECT_NO_THROW({ TBusyScope busy(TBusyKind::Querying); });
    try {
        TBusyScope busy(TBusyKind::Querying);
        throw std::logic_error("recusado");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "recusado");
    }
    TBusyScope busy(TBusyKind::Querying);
    EXPECT_THROW(busy.Hide(), std::runtime_error);
}

TEST_F(HostRoutinesTest, ServerHostAndPortComeFromTheConfiguration) {
    host.SetConfiguration({" servidor.local ", 4711});
    EXPECT_EQ(WebURL(), "servidor.local");
    EXPECT_EQ(WebPort(), 4711);
    host.SetConfiguration({"127.0.0.1", 65535});
    EXPECT_EQ(WebURL(), "127.0.0.1");
    EXPECT_EQ(WebPort(), 65535);
}

TEST_F(HostRoutinesTest, MissingServerConfigurationIsAClearError) {
    for (int port : {0, -1, 65536}) {
        host.SetConfiguration({"localhost", port});
        EXPECT_THROW(WebPort(), std::runtime_error) << port;
    }
    host.SetConfiguration({"  ", 211});
    EXPECT_THROW(WebURL(), std::runtime_error);
}

TEST_F(HostRoutinesTest, LocalCacheIsToldTheTables) {
    AtualizaLocalCache({"TIPOOPERAC"});
    ASSERT_EQ(host.CacheRefreshes().size(), 1u);
    EXPECT_EQ(host.CacheRefreshes()[0], std::vector<std::string>{"TIPOOPERAC"});
    EXPECT_EQ(host.Log(), "cache: TIPOOPERAC");
}

TEST(HostServices, NoHostIsAClearError) {
    EXPECT_FALSE(HasHostServices());
    EXPECT_THROW(HostServices(), std::logic_error);
    EXPECT_THROW(MensErro("x", true), std::logic_error);
    EXPECT_THROW(WebURL(), std::logic_error);
}

TEST(ScriptedHost, AnswersFromTheQueueAndRecordsUnqueuedAsNo) {
    ScriptedHostServices host;
    host.QueueYes();
    EXPECT_EQ(host.Ask("Confirma exclusão?", TAskButtons::YesNo, mrYes), mrYes);
    EXPECT_EQ(host.Ask("linha 1\r\nlinha 2", TAskButtons::YesNo, mrYes), mrNo);
    EXPECT_EQ(host.Log(), "question: Confirma exclusão? -> Yes\nquestion: linha 1\\nlinha 2 -> No (no answer queued)");
    EXPECT_THROW(host.QueueAnswer(1), std::invalid_argument);
    EXPECT_EQ(host.PendingAnswers(), 0u);
}
