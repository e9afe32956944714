// Menus: clicks on disabled items and separators, positions, notifications.

#include <gtest/gtest.h>

#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

using namespace hlv;

namespace {

struct UiMenu : ::testing::Test {
    TForm form{nullptr, "frm"};
    TMainMenu& menu = form.Own<TMainMenu>(&form, "mnuMenu");
    TMenuItem& mnuOperacao = form.Own<TMenuItem>(&form, "mnuOperacao");
    TMenuItem& mnuListagem = form.Own<TMenuItem>(&form, "mnuListagem");
    TMenuItem& mnuTipoOper = form.Own<TMenuItem>(&form, "mnuTipoOper");
    TMenuItem& mnuLinha1 = form.Own<TMenuItem>(&form, "mnuLinha1");
    int clicks = 0;

    void SetUp() override {
        form.SetMenu(&menu);
        menu.Items().Add(&mnuOperacao);
        mnuOperacao.Add(&mnuListagem);
        mnuOperacao.Insert(0, &mnuTipoOper);
        mnuLinha1.SetCaption("-");
        mnuOperacao.Insert(1, &mnuLinha1);
        for (TMenuItem* i : {&mnuTipoOper, &mnuLinha1, &mnuListagem}) i->OnClick = [this](TObject*) { ++clicks; };
    }
};

TEST_F(UiMenu, ItemsKeepTheirPositions) {
    ASSERT_EQ(mnuOperacao.Count(), 3);
    EXPECT_EQ(mnuOperacao.Items(0), &mnuTipoOper);
    EXPECT_EQ(mnuOperacao.Items(1), &mnuLinha1);
    EXPECT_EQ(mnuOperacao.Items(2), &mnuListagem);
    mnuListagem.SetMenuIndex(0);
    EXPECT_EQ(mnuOperacao.Items(0), &mnuListagem);
    EXPECT_EQ(mnuTipoOper.MenuIndex(), 1);
    EXPECT_EQ(mnuTipoOper.Menu(), &menu);
    EXPECT_THROW(mnuOperacao.Insert(9, &mnuListagem), std::out_of_range);
    EXPECT_THROW(mnuListagem.Add(&mnuOperacao), std::invalid_argument);  // no cycles
}

TEST_F(UiMenu, DisabledItemsSeparatorsAndItemsUnderDisabledParentsIgnoreTheUser) {
    mnuTipoOper.UserClick();
    EXPECT_EQ(clicks, 1);
    mnuLinha1.UserClick();
    EXPECT_EQ(clicks, 1);
    mnuListagem.SetEnabled(false);
    mnuListagem.UserClick();
    mnuListagem.Click();  // code: the classic Click also checks Enabled
    EXPECT_EQ(clicks, 1);
    mnuOperacao.SetEnabled(false);
    mnuTipoOper.UserClick();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiMenu, ChangesReachTheFormsListeners) {
    std::vector<std::string> heard;
    form.AddChangeListener([&](TComponent& c, std::string_view p) { heard.push_back(c.Name() + "." + std::string(p)); });
    mnuTipoOper.SetChecked(true);
    mnuTipoOper.SetChecked(true);
    mnuListagem.SetEnabled(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"mnuTipoOper.Checked", "mnuListagem.Enabled"}));
}

}  // namespace
