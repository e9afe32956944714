// The screen's creation and start-up: FormCreate's steps in order, the
// connection's BeforeConnect, a failing connection, and what the screen is
// right after IniProc.
#include "tests/screen/ScreenFixture.h"

#include "platform/hostlib/Busy.h"
#include "screen/Module.h"

using namespace hlv;

namespace {

class ShellTest : public ScreenFixture {
protected:
    ShellTest() { createOnSetUp = false; }
};

std::string ThisYear() { return Now().Format("yyyy"); }

}  // namespace

TEST_F(ShellTest, CreationConnectsBehindTheConnectingAnimation) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(boIdCriado);
    EXPECT_EQ(Server().Connects(), (Strings{"127.0.0.1:3050"}));
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 0", "busy: hide"}));
    EXPECT_EQ(Host().Cursor(), THostCursor::crDefault);
    EXPECT_TRUE(frm->netReceitaBruta->Connected());
    EXPECT_EQ(frm->netReceitaBruta->ServerName(), "HLV30512.rdmReceitaBruta");
    EXPECT_FALSE(frm->netReceitaBruta->ThrowException());
    EXPECT_TRUE(Calls().empty()) << "creation calls no module method";
}
