#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/hostlib/MaxNumber.h"
#include "tests/platform/data/FormatGuard.h"

using namespace hlv;

struct MaxNumberCase {
    const char* name;
    const char* text;
    char key;
    int selStart;
    int selLength;
    bool accepted;
    const char* locale = "pt_BR";  // whose separators the key filter follows
    friend void PrintTo(const MaxNumberCase& c, std::ostream* os) { *os << c.name; }
};

class MaxNumberTable : public ::testing::TestWithParam<MaxNumberCase> {};

// All cases at 10 integer and 2 decimal digits, as the months grid types amounts.
TEST_P(MaxNumberTable, KeepsTheNumberWithinItsDigits) {
    const auto& c = GetParam();
    test::FormatGuard locale(c.locale);
    char key = c.key;
    bool result = MaxNumber(c.text, 10, 2, key, c.selStart, c.selLength);
    EXPECT_EQ(result, c.accepted) << c.name;
    EXPECT_EQ(key, c.accepted ? c.key : '\0') << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaxNumberTable,
    ::testing::Values(
        MaxNumberCase{"first digit", "", '5', 0, 0, true},
        MaxNumberCase{"tenth integer digit", "123456789", '0', 9, 0, true},
        MaxNumberCase{"eleventh integer digit", "1234567890", '1', 10, 0, false},
        MaxNumberCase{"eleventh integer digit at the front", "1234567890", '1', 0, 0, false},
        MaxNumberCase{"leading zeros count", "0000000000", '0', 10, 0, false},
        MaxNumberCase{"integer digit before a decimal part", "123456789,5", '9', 0, 0, true},
        MaxNumberCase{"eleventh integer digit before a decimal part", "1234567890,5", '9', 0, 0, false},
        MaxNumberCase{"comma separator", "12", ',', 2, 0, true},
        MaxNumberCase{"point groups thousands", "12", '.', 2, 0, true},
        MaxNumberCase{"separator first", "", ',', 0, 0, true},
        MaxNumberCase{"second comma", "12,5", ',', 4, 0, false},
        MaxNumberCase{"grouping point in the integer part", "12,5", '.', 1, 0, true},
        MaxNumberCase{"separator that splits too many decimals", "12345", ',', 1, 0, false},
        MaxNumberCase{"second decimal", "12,5", '0', 4, 0, true},
        MaxNumberCase{"third decimal", "12,50", '1', 5, 0, false},
        MaxNumberCase{"third decimal in the middle", "12,50", '1', 3, 0, false},
        MaxNumberCase{"integer digit typed in front of full decimals", "12,50", '3', 0, 0, true},
        MaxNumberCase{"selection replaced frees digits", "1234567890", '9', 0, 10, true},
        MaxNumberCase{"selection of one digit replaced", "1234567890", '9', 3, 1, true},
        MaxNumberCase{"selected decimal replaced", "12,50", '7', 4, 1, true},
        MaxNumberCase{"selected separator replaced by a grouping point", "12,5", '.', 2, 1, true},
        MaxNumberCase{"separator replaced by a digit joins too many digits", "1234567890,55", '1', 10, 1, false},
        MaxNumberCase{"selection beyond the text is clamped", "123", '4', 1, 99, true},
        MaxNumberCase{"caret beyond the text is clamped", "1234567890", '1', 50, 0, false},
        MaxNumberCase{"minus first", "", '-', 0, 0, true},
        MaxNumberCase{"minus before digits", "12", '-', 0, 0, true},
        MaxNumberCase{"minus after digits", "12", '-', 2, 0, false},
        MaxNumberCase{"second minus", "-12", '-', 0, 0, false},
        MaxNumberCase{"minus does not count as a digit", "-123456789", '0', 10, 0, true},
        MaxNumberCase{"letter", "12", 'a', 2, 0, false},
        MaxNumberCase{"space", "12", ' ', 2, 0, false},
        MaxNumberCase{"plus", "", '+', 0, 0, false},
        MaxNumberCase{"backspace passes", "1234567890,55", '\b', 13, 0, true},
        MaxNumberCase{"enter passes", "1234567890,55", '\r', 0, 0, true},
        MaxNumberCase{"escape passes", "1234567890,55", '\x1b', 0, 0, true},
        MaxNumberCase{"ctrl+v passes", "1234567890,55", '\x16', 0, 0, true},
        MaxNumberCase{"null passes", "1234567890,55", '\0', 0, 0, true},
        MaxNumberCase{"byte above ascii", "12", '\xc3', 2, 0, false},
        // Grouping in pt_BR: '.' groups thousands, ',' is the decimal one. A
        // grouping point is taken after any digit and counts as no digit; one
        // out of place is left for the reader to refuse, never dropped so
        // that the digits after it join the number.
        MaxNumberCase{"decimal comma after a full group", "1.234", ',', 5, 0, true},
        MaxNumberCase{"second group", "1.234", '.', 5, 0, true},
        MaxNumberCase{"grouping points do not count as digits", "1.234.567.890", ',', 13, 0, true},
        MaxNumberCase{"eleventh digit among groups", "1.234.567.890", '1', 0, 0, false},
        MaxNumberCase{"a point out of place is kept for the reader", "1234", '.', 4, 0, true},
        MaxNumberCase{"a point after the decimals is kept for the reader", "1,23", '.', 4, 0, true},
        MaxNumberCase{"decimals after a misplaced point still count", "1,23.", '5', 5, 0, false},
        MaxNumberCase{"grouping point first", "", '.', 0, 0, false},
        MaxNumberCase{"grouping point after the minus", "-", '.', 1, 0, false},
        MaxNumberCase{"two grouping points in a row", "1.", '.', 2, 0, false},
        // The C locale mirrored: '.' the decimals, ',' groups thousands.
        MaxNumberCase{"C: decimal point after a group", "1,234", '.', 5, 0, true, "C"},
        MaxNumberCase{"C: a comma after the decimals is kept for the reader", "1.23", ',', 4, 0, true, "C"},
        MaxNumberCase{"C: third decimal", "1.23", '4', 4, 0, false, "C"},
        MaxNumberCase{"C: second decimal point", "1.2", '.', 3, 0, false, "C"},
        // Selections count characters: "3 - Março" is 9 characters, 10 bytes.
        MaxNumberCase{"whole text with an accent replaced", "3 - Mar\xc3\xa7o", '4', 0, 9, true},
        MaxNumberCase{"all but the last character replaced", "3 - Mar\xc3\xa7o", '4', 0, 8, false}),
    [](const ::testing::TestParamInfo<MaxNumberCase>& param) {
        std::string name;
        for (const char* p = param.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(MaxNumber, NoSeparatorWithoutDecimals) {
    test::FormatGuard locale("pt_BR");
    char key = ',';
    EXPECT_FALSE(MaxNumber("12", 4, 0, key, 2, 0));
    EXPECT_EQ(key, '\0');
    key = '3';
    EXPECT_TRUE(MaxNumber("12", 4, 0, key, 2, 0));
}

TEST(MaxNumber, WideKeyIsRefusedTheSameWay) {
    char32_t key = U'1';
    EXPECT_FALSE(MaxNumber("1234567890", 10, 2, key, 10, 0));
    EXPECT_EQ(key, U'\0');
    key = U'ç';
    EXPECT_FALSE(MaxNumber("1", 10, 2, key, 1, 0));
    EXPECT_EQ(key, U'\0');
    key = U'\b';
    EXPECT_TRUE(MaxNumber("1234567890,55", 10, 2, key, 13, 0));
    EXPECT_EQ(key, U'\b');
}

TEST(MaxNumber, RefusesNegativeDigitCounts) {
    char key = '1';
    EXPECT_THROW(MaxNumber("", -1, 2, key, 0, 0), std::invalid_argument);
    EXPECT_THROW(MaxNumber("", 10, -1, key, 0, 0), std::invalid_argument);
}
