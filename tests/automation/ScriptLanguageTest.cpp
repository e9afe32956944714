// The script language of hlv-script: words, quotes, escapes, comments, the
// commands and their arguments, and errors that carry their line number.
#include <ostream>

#include <gtest/gtest.h>

#include "automation/ScriptLanguage.h"

using namespace hlv;
using namespace hlv::script;

namespace {

struct WordsCase {
    const char* text;
    std::vector<std::string> words;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.text; }

class SplitWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(SplitWordsTest, SplitsAsWritten) {
    const WordsCase& c = GetParam();
    EXPECT_EQ(SplitWords(c.text, 1), c.words) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWordsTest,
    ::testing::Values(WordsCase{"", {}}, WordsCase{"   \t ", {}}, WordsCase{"# a comment", {}},
                      WordsCase{"   # indented comment", {}}, WordsCase{"open", {"open"}},
                      WordsCase{"  focus   medEmpresa  ", {"focus", "medEmpresa"}},
                      WordsCase{"focus medEmpresa # why", {"focus", "medEmpresa"}},
                      WordsCase{"type abc#rest", {"type", "abc"}},
                      WordsCase{"type \"two words\"", {"type", "two words"}},
                      WordsCase{"type \"\"", {"type", ""}},
                      WordsCase{"type \"say \\\"hi\\\"\"", {"type", "say \"hi\""}},
                      WordsCase{"type \"back\\\\slash\"", {"type", "back\\slash"}},
                      WordsCase{"type \"# not a comment\"", {"type", "# not a comment"}},
                      WordsCase{"type \"3 - Março\"", {"type", "3 - Março"}},
                      WordsCase{"type a\\b", {"type", "a\\b"}},  // outside quotes a backslash is a character
                      WordsCase{"type \"x\"# comment right after", {"type", "x"}},
                      WordsCase{"open\r", {"open"}}));

struct ErrorCase {
    const char* text;
    const char* fragment;  // part of the message
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.text; }

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, RefusedWithItsLineNumber) {
    const ErrorCase& c = GetParam();
    try {
        ParseLine(c.text, 17);
        FAIL() << "accepted: " << c.text;
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Line(), 17) << c.text;
        EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos)
            << c.text << " gave: " << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseErrorTest,
    ::testing::Values(ErrorCase{"frobnicate", "comando desconhecido \"frobnicate\""},
                      ErrorCase{"Open", "comando desconhecido \"Open\""},
                      ErrorCase{"type \"not closed", "não foram fechadas"},
                      ErrorCase{"type \"bad \\n escape\"", "escape desconhecido \\n"},
                      ErrorCase{"type \"ends in \\", "barra invertida termina a linha"},
                      ErrorCase{"type ab\"c\"", "aspas no meio de uma palavra"},
                      ErrorCase{"type \"ab\"c", "depois das aspas que fecham deve vir um espaço"},
                      ErrorCase{"open now", "não leva argumento"},
                      ErrorCase{"tab 2", "não leva argumento"},
                      ErrorCase{"type", "precisa de um argumento"},
                      ErrorCase{"type two words", "ponha entre aspas um texto com espaços"},
                      ErrorCase{"focus", "precisa de um argumento"},
                      ErrorCase{"focus \"\"", "precisa de um nome"},
                      ErrorCase{"show \"\"", "precisa de um nome"},
                      ErrorCase{"answer maybe", "answer precisa de \"yes\", \"no\" ou \"cancel\""},
                      ErrorCase{"answer Yes", "answer precisa de"},
                      ErrorCase{"pick 0", "número de linha a partir de 1"},
                      ErrorCase{"pick -1", "número de linha a partir de 1"},
                      ErrorCase{"pick two", "número de linha a partir de 1"},
                      ErrorCase{"row 0", "número de linha a partir de 1"},
                      ErrorCase{"row 1.5", "número de linha a partir de 1"},
                      ErrorCase{"key Foo", "tecla desconhecida \"Foo\""},
                      ErrorCase{"key Ctrl+", "tecla desconhecida"},
                      ErrorCase{"key Meta+Tab", "tecla desconhecida"}));

TEST(ParseLineTest, BlankAndCommentLinesGiveNoCommand) {
    EXPECT_FALSE(ParseLine("", 1).has_value());
    EXPECT_FALSE(ParseLine("    ", 2).has_value());
    EXPECT_FALSE(ParseLine("# open", 3).has_value());
}

TEST(ParseLineTest, CommandsWithoutArguments) {
    const std::vector<std::pair<const char*, TCommandKind>> cases = {
        {"open", TCommandKind::Open},   {"close", TCommandKind::Close},         {"tab", TCommandKind::Tab},
        {"backtab", TCommandKind::BackTab}, {"clear", TCommandKind::Clear}, {"editbutton", TCommandKind::EditButton},
    };
    for (const auto& [text, kind] : cases) {
        auto cmd = ParseLine(text, 1);
        ASSERT_TRUE(cmd.has_value()) << text;
        EXPECT_EQ(cmd->kind, kind) << text;
        EXPECT_EQ(cmd->name, text);
        EXPECT_TRUE(cmd->argument.empty());
    }
}

TEST(ParseLineTest, CommandsWithTheirArgument) {
    const std::vector<std::tuple<const char*, TCommandKind, const char*>> cases = {
        {"focus medEmpresa", TCommandKind::Focus, "medEmpresa"},
        {"click sbtIncluir", TCommandKind::Click, "sbtIncluir"},
        {"page tshReceita", TCommandKind::Page, "tshReceita"},
        {"col VRSALDOCOMPOE", TCommandKind::Col, "VRSALDOCOMPOE"},
        {"type \"1.234,50\"", TCommandKind::Type, "1.234,50"},
        {"year 2024", TCommandKind::Year, "2024"},
        {"year \"\"", TCommandKind::Year, ""},
        {"show commands", TCommandKind::Show, "commands"},
        {"show dbgReceitaBruta", TCommandKind::Show, "dbgReceitaBruta"},
    };
    for (const auto& [text, kind, arg] : cases) {
        auto cmd = ParseLine(text, 1);
        ASSERT_TRUE(cmd.has_value()) << text;
        EXPECT_EQ(cmd->kind, kind) << text;
        EXPECT_EQ(cmd->argument, arg) << text;
    }
}

TEST(ParseLineTest, AnswersPicksAndRows) {
    EXPECT_TRUE(ParseLine("answer yes", 1)->yes);
    EXPECT_FALSE(ParseLine("answer no", 1)->yes);

    auto pick = ParseLine("pick 3", 1);
    EXPECT_EQ(pick->kind, TCommandKind::Pick);
    EXPECT_EQ(pick->number, 3);
    EXPECT_FALSE(pick->none);
    auto none = ParseLine("pick none", 1);
    EXPECT_TRUE(none->none);

    EXPECT_EQ(ParseLine("row 12", 1)->number, 12);
}

struct KeyCase {
    const char* name;
    WORD key;
    TShiftState shift;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ParseKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ParseKeyTest, NamesTheKey) {
    const KeyCase& c = GetParam();
    auto stroke = ParseKey(c.name);
    ASSERT_TRUE(stroke.has_value()) << c.name;
    EXPECT_EQ(stroke->key, c.key) << c.name;
    EXPECT_EQ(stroke->shift, c.shift) << c.name;
    auto cmd = ParseLine(std::string("key ") + c.name, 4);
    EXPECT_EQ(cmd->keyStroke.key, c.key);
    EXPECT_EQ(cmd->keyStroke.shift, c.shift);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseKeyTest,
    ::testing::Values(KeyCase{"Tab", VK_TAB, {}}, KeyCase{"Enter", VK_RETURN, {}}, KeyCase{"Escape", VK_ESCAPE, {}},
                      KeyCase{"Delete", VK_DELETE, {}}, KeyCase{"Backspace", VK_BACK, {}},
                      KeyCase{"Ctrl+Delete", VK_DELETE, ssCtrl}, KeyCase{"ctrl+delete", VK_DELETE, ssCtrl},
                      KeyCase{"Up", VK_UP, {}}, KeyCase{"Down", VK_DOWN, {}}, KeyCase{"Left", VK_LEFT, {}},
                      KeyCase{"Right", VK_RIGHT, {}}, KeyCase{"Home", VK_HOME, {}}, KeyCase{"End", VK_END, {}},
                      KeyCase{"Shift+Tab", VK_TAB, ssShift},
                      KeyCase{"Ctrl+Shift+End", VK_END, TShiftState({ssCtrl, ssShift})}));

}  // namespace
