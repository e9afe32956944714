// Logging in on a server that authenticates its users: credentials given to
// the connection, the host asked when there are none or they are refused,
// a cancelled question, a locked account, and reconnects that log in again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/net/testing/FakeAppServer.h"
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

// The host's login: what the process's handler gave and the server took is
// tried by the next connection to that server before the host is asked again
// (the desktop's report and import connections log in as the screen did).
TEST_F(NetLogin, TheHostsLoginIsTriedByTheOtherConnectionsToTheSameServer) {
    std::vector<TLoginRequest> hostAsked;
    std::vector<TCredentials> hostAnswers = {{"maria", "errada"}, {"maria", "senha-certa"}};
    TLoginHandler previous = SetDefaultLoginHandler([&](const TLoginRequest& r) -> std::optional<TCredentials> {
        hostAsked.push_back(r);
        if (hostAnswers.empty()) return std::nullopt;
        TCredentials c = hostAnswers.front();
        hostAnswers.erase(hostAnswers.begin());
        return c;
    });
    auto connection = [&](const std::string& host) {
        auto c = std::make_unique<TNetConnection>();
        c->SetServerName(kModule);
        c->SetChannel(fake.NewChannel());
        c->SetHost(host);
        c->SetPort(5030);
        return c;
    };
    auto first = connection("srv");
    first->SetConnected(true);
    ASSERT_EQ(hostAsked.size(), 2u);  // the wrong password is not what is shared

    auto second = connection("srv");
    second->SetConnected(true);
    EXPECT_TRUE(second->Connected());
    EXPECT_EQ(hostAsked.size(), 2u);
    EXPECT_THAT(fake.Logins(), ElementsAre("maria", "maria", "maria"));

    // Another server's login is its own.
    auto elsewhere = connection("outro");
    EXPECT_THROW(elsewhere->SetConnected(true), ENetError);
    ASSERT_EQ(hostAsked.size(), 3u);
    EXPECT_EQ(hostAsked[2].server, "outro:5030");

    // The password changed on the server: the shared one is refused once, then the host is asked.
    fake.RequireLogin({"maria", "nova-senha"});
    hostAnswers = {{"maria", "nova-senha"}};
    auto third = connection("srv");
    third->SetConnected(true);
    ASSERT_EQ(hostAsked.size(), 4u);
    EXPECT_EQ(hostAsked[3].problem, "Usuário ou senha inválidos.");
    auto fourth = connection("srv");
    fourth->SetConnected(true);
    EXPECT_EQ(hostAsked.size(), 4u);

    // A connection with a handler of its own does not use the host's login.
    conn.SetHost("srv");
    answers = {};
    EXPECT_THROW(conn.SetConnected(true), ENetError);
    EXPECT_EQ(asked.size(), 1u);

    // Another host (a handler set again) starts with no login.
    SetDefaultLoginHandler(DefaultLoginHandler());
    hostAnswers = {};
    auto fifth = connection("srv");
    EXPECT_THROW(fifth->SetConnected(true), ENetError);
    EXPECT_EQ(hostAsked.size(), 5u);
    SetDefaultLoginHandler(previous);
}

// A reconnect after the password changed on the server: the connection's
// own credentials and the host's login are the same refused ones, tried once.
TEST_F(NetLogin, ARefusedHostLoginIsNotTriedTwiceInOneConnect) {
    std::vector<TCredentials> hostAnswers = {{"maria", "senha-certa"}};
    int hostAsked = 0;
    TLoginHandler previous = SetDefaultLoginHandler([&](const TLoginRequest&) -> std::optional<TCredentials> {
        ++hostAsked;
        if (hostAnswers.empty()) return std::nullopt;
        TCredentials c = hostAnswers.front();
        hostAnswers.erase(hostAnswers.begin());
        return c;
    });
    TNetConnection c;
    c.SetServerName(kModule);
    c.SetChannel(fake.NewChannel());
    c.SetHost("srv");
    c.SetPort(5030);
    c.SetConnected(true);
    ASSERT_EQ(hostAsked, 1);

    fake.RequireLogin({"maria", "nova-senha"});
    fake.DropConnections();
    hostAnswers = {{"maria", "nova-senha"}};
    EXPECT_TRUE(c.AppServer().Call("GetEmpresa", {"01"}).ok);
    EXPECT_EQ(hostAsked, 2);
    // The first login, the old password once, the new one.
    EXPECT_THAT(fake.Logins(), ElementsAre("maria", "maria", "maria"));
    SetDefaultLoginHandler(previous);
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
