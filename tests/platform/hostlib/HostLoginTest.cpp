// The connection's login question reaches the installed host, and only while
// it is installed.

#include <gtest/gtest.h>

#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"
#include "platform/net/testing/FakeAppServer.h"
#include "platform/net/NetConnection.h"

namespace hlv {
namespace {

const char* const kModule = "HLV30512.rdmReceitaBruta";

class HostLogin : public ::testing::Test {
protected:
    HostLogin() : fake({kModule}) {
        fake.RequireLogin({"maria", "senha-certa"});
        conn.SetServerName(kModule);
        conn.SetChannel(fake.NewChannel());
        conn.SetHost("srv");
        conn.SetPort(5030);
    }
    FakeAppServer fake;
    TNetConnection conn;
};

TEST_F(HostLogin, TheInstalledHostIsAskedAndItsLogNeverHoldsThePassword) {
    ScriptedHostServices host;
    host.QueueLogin({"maria", "errada"});
    host.QueueLogin({"maria", "senha-certa"});
    {
        THostServicesScope scope(host);
        conn.SetConnected(true);
    }
    EXPECT_TRUE(conn.Connected());
    ASSERT_EQ(host.Lines().size(), 2u);
    EXPECT_EQ(host.Lines()[0], "login: srv:5030 -> maria");
    EXPECT_EQ(host.Lines()[1], "login: srv:5030 (Usuário ou senha inválidos.) -> maria");
    EXPECT_EQ(host.Log().find("errada"), std::string::npos);
    EXPECT_EQ(host.Log().find("senha-certa"), std::string::npos);
}

TEST_F(HostLogin, WithoutAHostNobodyIsAskedAndTheConnectionSaysWhy) {
    {
        ScriptedHostServices host;  // installed and uninstalled again
        THostServicesScope scope(host);
    }
    try {
        conn.SetConnected(true);
        FAIL() << "connected without a login";
    } catch (const ENetError& e) {
        EXPECT_STREQ(e.what(), "O servidor de aplicação em srv:5030 exige identificação do usuário.");
    }
}

TEST_F(HostLogin, AHostThatCannotAskGivesUp) {
    ScriptedHostServices host;  // nothing queued
    THostServicesScope scope(host);
    EXPECT_THROW(conn.SetConnected(true), ENetError);
    EXPECT_EQ(host.Lines().back(), "login: srv:5030 -> cancelled (no login queued)");
}

}  // namespace
}  // namespace hlv
