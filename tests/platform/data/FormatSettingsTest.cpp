/*
 * Checks how numbers and dates turn into text and back under the process-wide format settings.
 * Because those settings are shared by all tests, a test that depends on them holds a FormatGuard,
 * which sets a locale and restores the previous settings at the end of its scope. The tables pair
 * an input with its expected result and run once per entry. Parsing is as strict as formatting is
 * regular: grouping signs must stand at every third digit, and text that does not fit the locale
 * is refused rather than guessed at.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/data/DataError.h"
#include "platform/data/FormatSettings.h"
#include "tests/platform/data/FormatGuard.h"

namespace hlv {
namespace {

using test::FormatGuard;

// One picture and value with the text expected under each of the two locales.
struct FloatCase {
    const char* picture;
    double value;
    const char* ptBR;
    const char* c;
};

class FormatFloatCases : public ::testing::TestWithParam<FloatCase> {};

// The same picture is formatted under both locales, so the separators must come from the settings
// and not from the picture. The blocks end one guard before the next begins.
TEST_P(FormatFloatCases, InBrazilianAndCSeparators) {
    const FloatCase& k = GetParam();
    {
        FormatGuard g("pt_BR");
        EXPECT_EQ(FormatFloat(k.picture, k.value), k.ptBR) << k.picture << " " << k.value;
    }
    {
        FormatGuard g("C");
        EXPECT_EQ(FormatFloat(k.picture, k.value), k.c) << k.picture << " " << k.value;
    }
}

// '0' always gives a digit and '#' only a needed one, so 0.5 is "0,50" with "#,##0.00" but ",5"
// with "#.##". Sections split by ';' serve positive, negative and zero values: -5 uses the second
// and shows as "(5,00)" without a minus sign. Quoted text is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatFloatCases,
    ::testing::Values(FloatCase{"#,##0.00", 1234.5, "1.234,50", "1,234.50"},
                      FloatCase{"#,##0.00", 0, "0,00", "0.00"},
                      FloatCase{"#,##0.00", -1234.5, "-1.234,50", "-1,234.50"},
                      FloatCase{"#,##0.00", 1234567.891, "1.234.567,89", "1,234,567.89"},
                      FloatCase{"#,##0.00", 999.999, "1.000,00", "1,000.00"},      // carry into a new group
                      FloatCase{"#,##0.00", 2.345, "2,35", "2.35"},                // half up, not binary 2.34499..
                      FloatCase{"#,##0.00", 0.125, "0,13", "0.13"},                // half away from zero
                      FloatCase{"#,##0.00", -0.125, "-0,13", "-0.13"},
                      FloatCase{"#,##0.00", 1.004, "1,00", "1.00"},
                      FloatCase{"#,##0.00", -0.004, "0,00", "0.00"},               // no "-0,00"
                      FloatCase{"#,##0.00", 0.5, "0,50", "0.50"},
                      FloatCase{"#,##0.00", 100, "100,00", "100.00"},
                      FloatCase{"#,##0.00", 1000, "1.000,00", "1,000.00"},
                      FloatCase{"#,##0.00", 9999999999.99, "9.999.999.999,99", "9,999,999,999.99"},
                      FloatCase{"0.00", 1234.5, "1234,50", "1234.50"},
                      FloatCase{"#,##0", 1234.5, "1.235", "1,235"},
                      FloatCase{"#.##", 0.5, ",5", ".5"},
                      FloatCase{"0.0#", 1.5, "1,5", "1.5"},
                      FloatCase{"0.0#", 1.256, "1,26", "1.26"},
                      FloatCase{"000", 7, "007", "007"},
                      FloatCase{"#,##0.00;(#,##0.00)", -5, "(5,00)", "(5.00)"},
                      FloatCase{"#,##0.00;-#,##0.00;\"zero\"", 0, "zero", "zero"},
                      FloatCase{"\"R$ \"#,##0.00", 12.5, "R$ 12,50", "R$ 12.50"}));

// The picture is ignored for these values, as there are no digits to lay out.
TEST(FormatFloat, NotFiniteNumbersHaveNames) {
    EXPECT_EQ(FormatFloat("#,##0.00", std::nan("")), "NAN");
    EXPECT_EQ(FormatFloat("#,##0.00", -INFINITY), "-INF");
}

TEST(FormatSettings, LocaleNames) {
    // The encoding suffix after the dot does not matter; only the locale name counts.
    EXPECT_EQ(LocaleFormatSettings("pt_BR.UTF-8").decimalSep, ',');
    EXPECT_EQ(LocaleFormatSettings("pt_BR").thousandSep, '.');
    EXPECT_EQ(LocaleFormatSettings("pt_BR").shortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(LocaleFormatSettings("C").decimalSep, '.');
    EXPECT_EQ(LocaleFormatSettings("POSIX").thousandSep, ',');
    EXPECT_THROW(LocaleFormatSettings("xx_YY"), std::invalid_argument);
    // Equal separators are refused, since a text like "1.234" could then be read in two ways.
    EXPECT_THROW(SetNumberFormat({'.', '.'}), std::invalid_argument);
}

TEST(FormatSettings, SetNumberFormatChangesOnlySeparators) {
    FormatGuard g("pt_BR");
    // The grouping sign comes first and the decimal sign second, which gives "1 234.50".
    SetNumberFormat({' ', '.'});
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1 234.50");
    EXPECT_EQ(FormatSettings().shortDateFormat, "dd/mm/yyyy");
}

// A typed text with its expected outcome; value counts only when ok is true.
struct ParseCase {
    const char* text;
    bool ok;
    double value;
};

class StrToFloatBrazil : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StrToFloatBrazil, ReadsTypedNumbers) {
    FormatGuard g("pt_BR");
    const ParseCase& k = GetParam();
    // Differs from every expected value, so a parser that reports success without storing a result
    // is noticed.
    double v = -999;
    // The two parsers must agree: where TryStrToFloat returns false, StrToFloat throws
    // EConvertError.
    EXPECT_EQ(TryStrToFloat(k.text, v), k.ok) << k.text;
    if (k.ok) {
        EXPECT_DOUBLE_EQ(v, k.value) << k.text;
        EXPECT_DOUBLE_EQ(StrToFloat(k.text), k.value);
    } else {
        EXPECT_THROW(StrToFloat(k.text), EConvertError) << k.text;
    }
}

// A missing digit run on one side of the comma is accepted (",5" is 0.5 and "5," is 5), but a sign
// alone is not. "1,5E3" is 1.5 times 1000, or 1500, while "1e999" is refused because it is beyond
// the range of a double.
INSTANTIATE_TEST_SUITE_P(Texts, StrToFloatBrazil,
                         ::testing::Values(ParseCase{"1234,5", true, 1234.5}, ParseCase{"1.234,50", true, 1234.5},
                                           ParseCase{"1.234.567", true, 1234567}, ParseCase{"-1.234,5", true, -1234.5},
                                           ParseCase{"+7", true, 7}, ParseCase{" 12 ", true, 12},
                                           ParseCase{",5", true, 0.5}, ParseCase{"5,", true, 5},
                                           ParseCase{"0", true, 0}, ParseCase{"-0", true, 0},
                                           ParseCase{"1,5E3", true, 1500},
                                           ParseCase{"", false, 0}, ParseCase{"-", false, 0},
                                           ParseCase{"abc", false, 0}, ParseCase{"12a", false, 0},
                                           ParseCase{"1.5", false, 0},       // '.' groups thousands here
                                           ParseCase{"12.34,5", false, 0},   // a group of two
                                           ParseCase{"1234.567", false, 0},  // four digits before a group
                                           ParseCase{"1.234,5,6", false, 0}, ParseCase{"1..234", false, 0},
                                           ParseCase{"1,2.3", false, 0}, ParseCase{"1e999", false, 0}));

TEST(StrToFloat, CSeparators) {
    FormatGuard g("C");
    EXPECT_DOUBLE_EQ(StrToFloat("1,234.50"), 1234.5);
    EXPECT_DOUBLE_EQ(StrToFloat("0.25"), 0.25);
    // Here ',' is the grouping sign, and two digits after it are not a full group.
    EXPECT_THROW(StrToFloat("0,25"), EConvertError);
}

TEST(FloatToStr, UsesTheDecimalSeparatorWithoutGrouping) {
    FormatGuard g("pt_BR");
    EXPECT_EQ(FloatToStr(1234.5), "1234,5");
    EXPECT_EQ(FloatToStr(-0.1), "-0,1");
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0,3");  // 15 significant digits
    // Negative zero loses its sign.
    EXPECT_EQ(FloatToStr(-0.0), "0");
    // Checks the round trip and not the text, so either notation for a large number would pass.
    EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(1e20)), 1e20);
}

TEST(StrToInt, ReadsDecimalIntegersInRange) {
    EXPECT_EQ(StrToInt(" 42 "), 42);
    // Written as a subtraction because 2147483648 does not fit in an int, so negating it would not
    // give an int literal.
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(StrToInt("+5"), 5);
    // One more than the largest 32-bit value.
    EXPECT_THROW(StrToInt("2147483648"), EConvertError);
    EXPECT_THROW(StrToInt("4,5"), EConvertError);
    EXPECT_THROW(StrToInt(""), EConvertError);
}

TEST(Dates, ShowAndReadInTheLocaleOrder) {
    const TDateTime d = TDateTime::Encode(2024, 3, 7);
    const TDateTime dt = TDateTime::Encode(2024, 3, 7, 14, 5, 0);
    {
        FormatGuard g("pt_BR");
        EXPECT_EQ(DateToStr(d), "07/03/2024");
        // A time of midnight is left out, so a pure date looks the same from both functions.
        EXPECT_EQ(DateTimeToStr(d), "07/03/2024");
        EXPECT_EQ(DateTimeToStr(dt), "07/03/2024 14:05:00");
        EXPECT_EQ(StrToDate("01/03/2024"), TDateTime::Encode(2024, 3, 1));
        EXPECT_EQ(StrToDate("1/3/2024"), TDateTime::Encode(2024, 3, 1));
        // Two-digit years are placed in a century: 24 becomes 2024 and 95 becomes 1995. Three
        // digits, as in "01/03/202" below, are refused.
        EXPECT_EQ(StrToDate("1/3/24"), TDateTime::Encode(2024, 3, 1));
        EXPECT_EQ(StrToDate("1/3/95"), TDateTime::Encode(1995, 3, 1));
        // The seconds may be left out and count as zero.
        EXPECT_EQ(StrToDateTime("07/03/2024 14:05"), dt);
        EXPECT_EQ(StrToDateTime(DateTimeToStr(dt)), dt);
        EXPECT_THROW(StrToDate("07/03/2024 14:05"), EConvertError);  // a date only
        // The day is checked against the month, and February has no 31st; it does not roll over
        // into March.
        EXPECT_THROW(StrToDate("31/02/2024"), EConvertError);
        EXPECT_THROW(StrToDate("01/03/"), EConvertError);
        EXPECT_THROW(StrToDate("01/03/202"), EConvertError);
        EXPECT_THROW(StrToDate("2024-03-01"), EConvertError);
        EXPECT_THROW(StrToDateTime("07/03/2024 25:00"), EConvertError);
    }
    {
        FormatGuard g("en_US");
        // Month first: this text is 7 March here, but it would be 3 July under pt_BR.
        EXPECT_EQ(StrToDate("03/07/2024"), d);
        EXPECT_EQ(DateToStr(d), "03/07/2024");
    }
    {
        FormatGuard g("C");
        EXPECT_EQ(DateToStr(d), "2024-03-07");
        EXPECT_EQ(StrToDate("2024-03-07"), d);
    }
}

}  // namespace
}  // namespace hlv
