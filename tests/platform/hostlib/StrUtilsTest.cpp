#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "platform/hostlib/StrUtils.h"

using namespace hlv;

TEST(EmptyString, EmptyAndBlankTextsAreEmpty) {
    EXPECT_TRUE(EmptyString(""));
    EXPECT_TRUE(EmptyString("  "));
    EXPECT_TRUE(EmptyString(" \t\r\n"));
    EXPECT_FALSE(EmptyString(" 1"));
    EXPECT_FALSE(EmptyString("0"));
}

TEST(AllTrim, DropsOuterBlanksOnly) {
    EXPECT_EQ(AllTrim("  01 "), "01");
    EXPECT_EQ(AllTrim("\t a b \r\n"), "a b");
    EXPECT_EQ(AllTrim("   "), "");
    EXPECT_EQ(AllTrim(""), "");
    EXPECT_EQ(AllTrim("Março"), "Março");
}

struct AjustaCase {
    const char* text;
    int width;
    const char* expected;
    friend void PrintTo(const AjustaCase& c, std::ostream* os) { *os << '"' << c.text << "\" at " << c.width; }
};

class AjustaTable : public ::testing::TestWithParam<AjustaCase> {};

TEST_P(AjustaTable, BringsCodeToWidth) {
    const auto& c = GetParam();
    EXPECT_EQ(Ajusta(c.text, c.width), c.expected) << "text \"" << c.text << "\" width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(Codes, AjustaTable,
                         ::testing::Values(AjustaCase{"1", 2, "01"}, AjustaCase{"1", 5, "00001"},
                                           AjustaCase{"12", 2, "12"}, AjustaCase{"123", 5, "00123"},
                                           AjustaCase{" 1", 2, "01"},      // a blank left by the mask
                                           AjustaCase{"1 ", 2, "01"}, AjustaCase{"", 2, ""},
                                           AjustaCase{"  ", 2, ""},        // blank stays "not informed"
                                           AjustaCase{"007", 2, "07"},     // only leading zeros are dropped
                                           AjustaCase{"000001", 5, "00001"},
                                           AjustaCase{"123", 2, "123"},    // never cut to a different code
                                           AjustaCase{"0123", 2, "0123"},  // not reducible without cutting a digit
                                           AjustaCase{"A", 2, "A"},        // non-digits are not padded
                                           AjustaCase{"1A", 5, "1A"}, AjustaCase{"1 2", 5, "1 2"},
                                           AjustaCase{"-1", 2, "-1"}, AjustaCase{"5", 1, "5"}));

TEST(Ajusta, RefusesAWidthBelowOne) {
    EXPECT_THROW(Ajusta("1", 0), std::invalid_argument);
    EXPECT_THROW(Ajusta("1", -2), std::invalid_argument);
}

TEST(Iif, PicksByFlag) {
    EXPECT_EQ(iif(true, 1, 2), 1);
    EXPECT_EQ(iif(false, 1, 2), 2);
    EXPECT_EQ(iif(true, "S", "N"), "S");
    EXPECT_EQ(iif(false, std::string("S"), "N"), "N");
    EXPECT_DOUBLE_EQ(iif(false, 1, 2.5), 2.5);
}
