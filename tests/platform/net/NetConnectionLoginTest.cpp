// Logging in on a server that authenticates its users: credentials given to
// the connection, the host asked when there are none or they are refused,
// a cancelled question, a locked account, and reconnects that log in again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/net/FakeAppServer.h"
#include "platform/net/NetConnection.h"

namespace hlv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kModule = "HLV30512.rdmReceitaBruta";

class NetLogin : public ::testing::Test {
protected:
    NetLogin() : fake({kModule}) {
        fake.RequireLogin({"maria", "senha-certa"});
        conn.SetServerName(kModule);
        conn.SetChannel(fake.NewChannel());
        conn.SetBeforeConnect([this](TObject*) {
            conn.SetHost("srv");
            conn.SetPort(5030);
        });
        conn.SetLoginHandler([this](const TLoginRequest& r) -> std::optional<TCredentials> {
            asked.push_back(r);
            if (answers.empty()) return std::nullopt;
            TCredentials c = answers.front();
            answers.erase(answers.begin());
            return c;
        });
    }

    std::string ConnectError() {
        try {
            conn.SetConnected(true);
        } catch (const ENetError& e) {
            return e.what();
        }
        return {};
    }

    FakeAppServer fake;
    TNetConnection conn;
    std::vector<TCredentials> answers;
    std::vector<TLoginRequest> asked;
};

TEST_F(NetLogin, GivenCredentialsLogInWithoutAskingTheHost) {
    conn.SetCredentials(TCredentials{"maria", "senha-certa"});
    conn.SetConnected(true);
    EXPECT_TRUE(conn.Connected());
    EXPECT_TRUE(asked.empty());
    EXPECT_THAT(fake.Logins(), ElementsAre("maria"));
    EXPECT_TRUE(conn.AppServer().Call("GetEmpresa", {"01"}).ok);
}

TEST_F(NetLogin, TheHostIsAskedWhenTheServerWantsALoginAndAgainAfterAWrongPassword) {
    answers = {{"maria", "errada"}, {"maria", "senha-certa"}};
    conn.SetConnected(true);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].server, "srv:5030");
    EXPECT_EQ(asked[0].problem, "");
    EXPECT_EQ(asked[1].user, "maria");  // offered again
    EXPECT_EQ(asked[1].problem, "Usuário ou senha inválidos.");
    EXPECT_EQ(conn.Credentials()->user, "maria");

    // A reconnect (a server restart) logs in with what was accepted, asking nothing.
    fake.DropConnections();
    EXPECT_TRUE(conn.AppServer().Call("GetEmpresa", {"01"}).ok);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_THAT(fake.Logins(), ElementsAre("maria", "maria", "maria"));
}

TEST_F(NetLogin, FailuresLeaveTheConnectionClosedWithAClearMessage) {
    struct Case {
        const char* name;
        std::vector<TCredentials> answers;
        const char* says;
        std::size_t asked;
    };
    const Case cases[] = {
        {"the user cancels", {}, "O servidor de aplicação em srv:5030 exige identificação do usuário.", 1},
        {"three wrong passwords", {{"maria", "a"}, {"maria", "b"}, {"maria", "c"}}, "Usuário ou senha inválidos", 3},
        {"cancelled after a wrong one", {{"joao", "x"}}, "Usuário ou senha inválidos para o servidor de aplicação em srv:5030.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        asked.clear();
        EXPECT_THAT(ConnectError(), HasSubstr(c.says));
        EXPECT_FALSE(conn.Connected());
        EXPECT_EQ(asked.size(), c.asked);
        EXPECT_FALSE(conn.Credentials());
    }
}

TEST_F(NetLogin, RefusedGivenCredentialsAreForgottenAndTheHostAsked) {
    conn.SetCredentials(TCredentials{"maria", "velha"});
    answers = {{"maria", "senha-certa"}};
    conn.SetConnected(true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].problem, "Usuário ou senha inválidos.");
    EXPECT_EQ(conn.Credentials()->password, "senha-certa");
}

TEST_F(NetLogin, ALockedAccountIsSaidAsSuch) {
    fake.Queue("system.login", TFakeAnswer::RpcError(kRpcLoginThrottled, "Too many failed logins"));
    conn.SetCredentials(TCredentials{"maria", "senha-certa"});
    EXPECT_THAT(ConnectError(), HasSubstr("Acesso temporariamente bloqueado"));
    EXPECT_TRUE(asked.empty());
}

TEST_F(NetLogin, TheProcessDefaultHandlerIsUsedWhenTheConnectionHasNone) {
    TNetConnection other;
    other.SetServerName(kModule);
    other.SetChannel(fake.NewChannel());
    other.SetHost("srv");
    other.SetPort(5030);
    int calls = 0;
    TLoginHandler previous = SetDefaultLoginHandler([&](const TLoginRequest&) -> std::optional<TCredentials> {
        ++calls;
        return TCredentials{"maria", "senha-certa"};
    });
    other.SetConnected(true);
    SetDefaultLoginHandler(previous);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(other.Connected());
}

TEST_F(NetLogin, AServerWithoutAuthenticationAsksNothing) {
    FakeAppServer open({kModule});
    conn.SetChannel(open.NewChannel());
    conn.SetConnected(true);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(open.Logins().empty());
}

}  // namespace
}  // namespace hlv
