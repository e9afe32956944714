// Edits: change events, maximum length, read-only, deleting, masks and spins.

#include <gtest/gtest.h>

#include "platform/ui/Form.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Spin.h"
#include "platform/ui/StdCtrls.h"

using namespace hlv;

namespace {

struct UiEdit : ::testing::Test {
    TForm form{nullptr, "frm"};
    TEdit& edt = form.Own<TEdit>(&form, "edt");
    TMaskEdit& med = form.Own<TMaskEdit>(&form, "medEmpresa");
    TSpinEdit& spin = form.Own<TSpinEdit>(&form, "spinAno");
    std::vector<std::string> changes;

    void SetUp() override {
        edt.SetParent(&form);
        med.SetParent(&form);
        spin.SetParent(&form);
        edt.OnChange = [this](TObject*) { changes.push_back(edt.Text()); };
        med.OnChange = [this](TObject*) { changes.push_back(med.Text()); };
        med.SetEditMask("99;0; ");
        med.SetMaxLength(2);
        form.Show();
    }
};

TEST_F(UiEdit, OnChangeRunsOnEveryChangeButNotForTheSameText) {
    edt.SetText("abc");
    edt.SetText("abc");
    edt.SetText("");
    edt.SetFocus();
    edt.TypeText("xy");
    edt.PressKey(VK_BACK);
    EXPECT_EQ(changes, (std::vector<std::string>{"abc", "", "x", "xy", "x"}));
}

TEST_F(UiEdit, TypingReplacesTheSelectionAndHonoursMaxLength) {
    edt.SetText("Receita");
    edt.SetMaxLength(8);
    med.SetFocus();
    edt.SetFocus();  // the focus arriving by code selects everything
    EXPECT_EQ(edt.SelLength(), 7);
    edt.TypeText("Ano");
    EXPECT_EQ(edt.Text(), "Ano");
    edt.TypeText("s 2024x");  // stops at eight characters
    EXPECT_EQ(edt.Text(), "Anos 202");
    EXPECT_EQ(edt.SelStart(), 8);
}

TEST_F(UiEdit, CodeMayWriteMoreThanMaxLength) {
    edt.SetMaxLength(2);
    edt.SetText("00001");
    EXPECT_EQ(edt.Text(), "00001");
}

TEST_F(UiEdit, ReadOnlyEditRefusesTypingAndDeleting) {
    edt.SetText("Empresa");
    edt.SetReadOnly(true);
    edt.SetFocus();
    edt.TypeText("x");
    edt.PressKey(VK_DELETE);
    edt.PressKey(VK_BACK);
    EXPECT_EQ(edt.Text(), "Empresa");
    EXPECT_EQ(changes, (std::vector<std::string>{"Empresa"}));
}

TEST_F(UiEdit, BackspaceDeleteAndCaretKeys) {
    edt.SetText("Março");
    edt.SetFocus();
    edt.PressKey(VK_END);
    edt.PressKey(VK_BACK);
    edt.PressKey(VK_BACK);  // a multi-byte character goes whole
    EXPECT_EQ(edt.Text(), "Mar");
    edt.PressKey(VK_HOME);
    edt.PressKey(VK_DELETE);
    EXPECT_EQ(edt.Text(), "ar");
    edt.PressKey(VK_RIGHT);
    edt.TypeText("ç");
    EXPECT_EQ(edt.Text(), "açr");
    edt.PressKey(VK_END, ssShift);  // selects from the caret to the end
    EXPECT_EQ(edt.SelText(), "r");
}

TEST_F(UiEdit, KeyDownHandlerZeroingTheKeyStopsTheEditsOwnHandling) {
    edt.SetText("abc");
    edt.SetFocus();
    edt.PressKey(VK_END);
    std::vector<std::string> order;
    edt.OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        order.push_back("down:" + std::to_string(key));
        if (key == VK_DELETE) key = 0;
    };
    edt.OnKeyPress = [&](TObject*, char32_t& ch) {
        order.push_back(std::string("press:") + static_cast<char>(ch));
        if (ch == U'z') ch = 0;
    };
    int keyUps = 0;
    edt.OnKeyUp = [&](TObject*, WORD&, TShiftState) { ++keyUps; };
    edt.PressKey(VK_HOME);
    edt.PressKey(VK_DELETE);  // zeroed: nothing deleted
    EXPECT_EQ(keyUps, 2);
    EXPECT_EQ(edt.Text(), "abc");
    edt.TypeText("zq");       // z replaced by 0 in the key-press handler
    EXPECT_EQ(edt.Text(), "qabc");
    EXPECT_EQ(order, (std::vector<std::string>{"down:36", "down:46", "down:90", "press:z", "down:81", "press:q"}));
}

struct MaskCase {
    const char* typed;
    const char* text;
    const char* editText;
};

TEST_F(UiEdit, MaskedEditTakesAtMostTwoDigitsAndReturnsNoBlanks) {
    const MaskCase cases[] = {
        {"", "", "  "},
        {"1", "1", "1 "},
        {"12", "12", "12"},
        {"123", "12", "12"},   // no third position
        {"a1b2", "12", "12"},  // letters refused
        {"-7", "7", "7 "},     // a sign is no digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        med.SetText("");
        med.SetFocus();
        med.SelectAll();
        med.TypeText(c.typed);
        EXPECT_EQ(med.Text(), c.text);
        EXPECT_EQ(med.EditText(), c.editText);
    }
}

TEST_F(UiEdit, MaskedEditOverwritesAtTheCaretAndKeepsALongerTextFromCode) {
    med.SetFocus();
    med.TypeText("12");
    med.PressKey(VK_HOME);
    med.TypeText("3");  // overwrites the first position
    EXPECT_EQ(med.Text(), "32");

    med.SetText("00001");  // a five-character code written by code is kept
    EXPECT_EQ(med.Text(), "00001");
    EXPECT_EQ(med.EditText(), "00001");
    med.SelectAll();
    med.TypeText("45");  // the user's typing is held to the mask again
    EXPECT_EQ(med.Text(), "45");
}

TEST_F(UiEdit, MaskedEditBackspaceEmptiesAPosition) {
    med.SetFocus();
    med.TypeText("12");
    med.PressKey(VK_BACK);
    EXPECT_EQ(med.Text(), "1");
    EXPECT_EQ(med.EditText(), "1 ");
}

TEST_F(UiEdit, MaskWithLiteralsShowsThemButLeavesThemOutOfText) {
    TMaskEdit& m = form.Own<TMaskEdit>(&form, "medData");
    m.SetParent(&form);
    m.SetEditMask("99/99;0;_");
    m.SetFocus();
    m.TypeText("0312");
    EXPECT_EQ(m.Text(), "0312");
    EXPECT_EQ(m.EditText(), "03/12");
    EXPECT_THROW(m.SetEditMask("//;0;_"), std::invalid_argument);
}

TEST_F(UiEdit, SpinEditValueLimitsAndTyping) {
    spin.SetMinValue(0);
    spin.SetMaxValue(9999);
    spin.SetMaxLength(4);
    spin.SetValue(1900);
    EXPECT_EQ(spin.Text(), "1900");
    spin.SetFocus();
    spin.TypeText("2a02");  // the letter is refused
    EXPECT_EQ(spin.Text(), "202");
    spin.PressKey(VK_UP);
    EXPECT_EQ(spin.Value(), 203);
    spin.SetValue(12000);
    EXPECT_EQ(spin.Text(), "9999");

    spin.SetText("");
    EXPECT_EQ(spin.Value(), 0);  // no number: the minimum
    edt.SetFocus();
    EXPECT_EQ(spin.Text(), "");  // an empty text stays empty on leaving

    spin.SetText("-5");
    spin.SetFocus();
    edt.SetFocus();
    EXPECT_EQ(spin.Text(), "0");  // brought into the limits on leaving
}

TEST_F(UiEdit, LabelNamesItsFocusControlAndSizesToItsCaption) {
    TLabel& lbl = form.Own<TLabel>(&form, "lblEmpresa");
    lbl.SetParent(&form);
    lbl.SetFocusControl(&med);
    EXPECT_EQ(lbl.FocusControl(), &med);
    lbl.SetCaption("Empresa");
    int autoWidth = lbl.Width();
    EXPECT_GT(autoWidth, 0);
    lbl.SetAutoSize(false);
    lbl.SetWidth(59);
    lbl.SetCaption("Tabela Simples Nacional");
    EXPECT_EQ(lbl.Width(), 59);
    EXPECT_FALSE(lbl.CanFocus());
}

}  // namespace
