// The shared text helpers: names equal without case (ASCII letters only),
// outer blanks trimmed, accelerator marks taken out of captions.

#include <gtest/gtest.h>

#include <string>

#include "platform/data/Text.h"

namespace hlv {
namespace {

TEST(Text, SameTextFoldsAsciiCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"CDEMPRESA", "cdEmpresa", true},
        {"", "", true},
        {"Ctrl", "CTRL", true},
        {"Ctrl", "Ctr", false},          // a prefix is not the name
        {"Ctr", "Ctrl", false},
        {"IDSTATUSMES", "IDSTATUSMEZ", false},
        {"[", "{", false},               // '[' is not 'Z' + 1 folded
        {"@", "`", false},               // nor '@' 'A' - 1
        {"Ação", "AÇÃO", false},         // bytes beyond ASCII compare as they are
        {"Ação", "Ação", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

// A name holding a zero byte is longer than the C string it starts with.
TEST(Text, SameTextComparesTheWholeName) {
    EXPECT_FALSE(SameText(std::string("ab\0c", 4), "ab"));
    EXPECT_TRUE(SameText(std::string("AB\0c", 4), std::string("ab\0C", 4)));
}

TEST(Text, StartsWithText) {
    EXPECT_TRUE(StartsWithText("YYYY-mm", "yyyy"));
    EXPECT_TRUE(StartsWithText("yy", "YY"));
    EXPECT_TRUE(StartsWithText("abc", ""));
    EXPECT_FALSE(StartsWithText("yyy", "yyyy"));  // shorter than the prefix
    EXPECT_FALSE(StartsWithText("", "y"));
    EXPECT_FALSE(StartsWithText("ydyy", "yy"));
}

TEST(Text, TrimTakesOffOuterBlanksOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t ", ""},
        {"a", "a"},
        {"  name  ", "name"},
        {"\tdd/mm/yyyy\t", "dd/mm/yyyy"},
        {" inner  blanks stay ", "inner  blanks stay"},
        {"\rvalue\r", "\rvalue\r"},  // not a blank unless named
        {"\nline\n", "\nline\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(Text, TrimWithTheBlanksNamed) {
    EXPECT_EQ(Trim("port = 4055\r", " \t\r"), "port = 4055");
    EXPECT_EQ(Trim("\r\t \r", " \t\r"), "");
    EXPECT_EQ(Trim("xxaxx", "x"), "a");
    EXPECT_EQ(Trim("  a  ", ""), "  a  ");  // nothing named, nothing taken
}

TEST(Text, StripMnemonic) {
    struct Case {
        const char* caption;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"Tipo", "Tipo"},
        {"&Tipo de Operação", "Tipo de Operação"},
        {"Receita &Bruta", "Receita Bruta"},
        {"A && B", "A & B"},              // a doubled mark is one ampersand
        {"&&&Sair", "&Sair"},
        {"Fim&", "Fim&"},                 // a mark at the end marks nothing and stays
        {"&", "&"},
        {"&&", "&"},
        {"&Ação", "Ação"},                // the mark before a multi-byte character
        {"Opera&ção", "Operação"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripMnemonic(c.caption), c.shown) << c.caption;
}

}  // namespace
}  // namespace hlv
