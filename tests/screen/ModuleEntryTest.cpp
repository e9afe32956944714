// Entering the module: a second entry brings the open screen back to the
// front, and the module's variable holds the screen while it is created.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/RpcChannel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

class ModuleEntry : public ScreenFixture {
protected:
    ModuleEntry() { createOnSetUp = false; }
};

TEST_F(ModuleEntry, ASecondEntryBringsTheScreenBackToTheFront) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(Application().ActiveForm(), frm);
    // Another form of the host comes in front, and the screen is minimized.
    TForm other(nullptr, "frmOutra");
    other.Show();
    frm->SetWindowState(wsMinimized);
    ASSERT_EQ(Application().ActiveForm(), &other);

    CreateScreen();
    EXPECT_EQ(Application().ActiveForm(), frm);
    EXPECT_EQ(frm->WindowState(), wsNormal);
    EXPECT_EQ(Server().Connects().size(), 1u);
}

TEST_F(ModuleEntry, TheModuleVariableHoldsTheScreenWhileItIsBeingCreated) {
    // The connect of FormCreate looks at the module's variables.
    std::vector<std::pair<bool, bool>> seen;  // (screen stored, created flag)
    TChannelFactory fake = Server().Factory();
    TDefaultChannelScope watch([&, fake] {
        seen.emplace_back(frm != nullptr, boIdCriado);
        return fake();
    });
    Server().RefuseConnections(true);
    EXPECT_ANY_THROW(CreateScreen());
    EXPECT_EQ(frm, nullptr) << "null again after the failed creation";
    Server().RefuseConnections(false);
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
    EXPECT_TRUE(boIdCriado);
}

}  // namespace
