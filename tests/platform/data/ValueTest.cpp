#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/Value.h"

namespace hlv {
namespace {

struct CivilCase {
    int y, mo, d, h, mi, s;
    std::int64_t seconds;
    const char* iso;
};

class DateTimeCivil : public ::testing::TestWithParam<CivilCase> {};

TEST_P(DateTimeCivil, EncodesDecodesAndPrints) {
    const CivilCase c = GetParam();
    const TDateTime t = TDateTime::Encode(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.Seconds(), c.seconds);
    EXPECT_EQ(t.Year(), c.y);
    EXPECT_EQ(t.Month(), c.mo);
    EXPECT_EQ(t.Day(), c.d);
    EXPECT_EQ(t.Hour(), c.h);
    EXPECT_EQ(t.Minute(), c.mi);
    EXPECT_EQ(t.Second(), c.s);
    EXPECT_EQ(t.ToIso(), c.iso);
    EXPECT_EQ(TDateTime::FromIso(c.iso), t);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DateTimeCivil,
    ::testing::Values(CivilCase{1970, 1, 1, 0, 0, 0, 0, "1970-01-01"},
                      CivilCase{1969, 12, 31, 23, 59, 59, -1, "1969-12-31T23:59:59"},
                      CivilCase{2000, 2, 29, 0, 0, 0, 951782400, "2000-02-29"},
                      CivilCase{2024, 3, 1, 0, 0, 0, 1709251200, "2024-03-01"},
                      CivilCase{2024, 2, 29, 12, 30, 5, 1709209805, "2024-02-29T12:30:05"},
                      CivilCase{1900, 3, 1, 0, 0, 0, -2203891200, "1900-03-01"},
                      CivilCase{1, 1, 1, 0, 0, 0, -62135596800, "0001-01-01"},
                      CivilCase{9999, 12, 31, 23, 59, 59, 253402300799, "9999-12-31T23:59:59"}));

TEST(DateTime, RefusesImpossibleDatesAndTimes) {
    EXPECT_THROW(TDateTime::Encode(2023, 2, 29), std::invalid_argument);  // not a leap year
    EXPECT_THROW(TDateTime::Encode(1900, 2, 29), std::invalid_argument);  // century, not leap
    EXPECT_NO_THROW(TDateTime::Encode(2000, 2, 29));                     // 400-year leap
    EXPECT_THROW(TDateTime::Encode(2024, 4, 31), std::invalid_argument);
    EXPECT_THROW(TDateTime::Encode(2024, 13, 1), std::invalid_argument);
    EXPECT_THROW(TDateTime::Encode(2024, 0, 1), std::invalid_argument);
    EXPECT_THROW(TDateTime::Encode(2024, 1, 0), std::invalid_argument);
    EXPECT_THROW(TDateTime::Encode(2024, 1, 1, 24, 0, 0), std::invalid_argument);
    EXPECT_THROW(TDateTime::Encode(2024, 1, 1, 0, 60, 0), std::invalid_argument);
    EXPECT_THROW(TDateTime::Encode(2024, 1, 1, 0, 0, -1), std::invalid_argument);
}

// Days since 1970-01-01 by the closed formula the dates were first computed
// with (era, year of era, day of year), kept here as the reference the
// calendar types must agree with.
std::int64_t ReferenceDayNumber(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool ReferenceLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int ReferenceMonthLength(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && ReferenceLeap(y) ? 29 : kDays[m - 1];
}

// Every day from 0001-01-01 to 9999-12-31, in order: the same instant as the
// reference, read back as the same date, each one day after the one before,
// and the day after each month's last refused.
TEST(DateTime, EveryDayOfTheCalendarAgreesWithTheReference) {
    std::int64_t previous = TDateTime::Encode(1, 1, 1).Seconds() - 86400;
    int mismatches = 0;
    for (int y = 1; y <= 9999; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const int length = ReferenceMonthLength(y, m);
            for (int d = 1; d <= length; ++d) {
                const TDateTime t = TDateTime::Encode(y, m, d);
                const std::int64_t reference =
                    ReferenceDayNumber(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400;
                const bool same = t.Seconds() == reference && t.Seconds() == previous + 86400 && t.Year() == y &&
                                  t.Month() == m && t.Day() == d;
                if (!same && ++mismatches <= 5) ADD_FAILURE() << y << "-" << m << "-" << d << ": " << t.ToIso();
                previous = t.Seconds();
            }
            if (mismatches == 0) {
                EXPECT_THROW(TDateTime::Encode(y, m, length + 1), std::invalid_argument) << y << "-" << m;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The edges of months, years and leap years, by their text and instant.
TEST(DateTime, MonthYearAndLeapEdges) {
    struct Case {
        int y, mo, d;
        std::int64_t days;  // since 1970-01-01
        const char* iso;
    };
    const Case cases[] = {
        {1969, 12, 31, -1, "1969-12-31"},        {1970, 1, 31, 30, "1970-01-31"},
        {1970, 2, 1, 31, "1970-02-01"},          {1970, 2, 28, 58, "1970-02-28"},
        {1970, 3, 1, 59, "1970-03-01"},          {1972, 2, 29, 789, "1972-02-29"},
        {1972, 3, 1, 790, "1972-03-01"},         {1999, 12, 31, 10956, "1999-12-31"},
        {2000, 1, 1, 10957, "2000-01-01"},       {2000, 2, 29, 11016, "2000-02-29"},
        {2000, 12, 31, 11322, "2000-12-31"},     {2023, 12, 31, 19722, "2023-12-31"},
        {2024, 1, 1, 19723, "2024-01-01"},       {2024, 2, 29, 19782, "2024-02-29"},
        {2024, 12, 31, 20088, "2024-12-31"},     {2100, 2, 28, 47540, "2100-02-28"},
        {2100, 3, 1, 47541, "2100-03-01"},       {1600, 2, 29, -135081, "1600-02-29"},
        {1900, 2, 28, -25509, "1900-02-28"},     {4, 2, 29, -718008, "0004-02-29"},
    };
    for (const auto& c : cases) {
        const TDateTime t = TDateTime::Encode(c.y, c.mo, c.d);
        EXPECT_EQ(t.Seconds(), c.days * 86400) << c.iso;
        EXPECT_EQ(t.ToIso(), c.iso);
        EXPECT_EQ(t.Format("dd/mm/yyyy"), std::string(c.iso + 8, 2) + "/" + std::string(c.iso + 5, 2) + "/" +
                                              std::string(c.iso, 4));
        // One second before midnight is still the day before.
        const TDateTime before = TDateTime::FromSeconds(c.days * 86400 - 1);
        EXPECT_EQ(before.Hour() * 3600 + before.Minute() * 60 + before.Second(), 86399) << c.iso;
        EXPECT_EQ(TDateTime::FromSeconds(before.Seconds() + 1), t) << c.iso;
    }
    for (int y : {1900, 2100, 2023, 1}) EXPECT_THROW(TDateTime::Encode(y, 2, 29), std::invalid_argument) << y;
    for (int y : {1600, 2000, 2024, 4}) EXPECT_NO_THROW(TDateTime::Encode(y, 2, 29)) << y;
}

// Days that only a narrow day type would let through: beyond any month,
// negative, or one that would wrap round to a valid day.
TEST(DateTime, RefusesDaysOutsideTheMonthWithTheirNumber) {
    struct Case {
        int y, mo, d;
        const char* message;
    };
    const Case cases[] = {
        {2023, 2, 29, "Invalid day 29 for 2023-02"},
        {2024, 4, 31, "Invalid day 31 for 2024-04"},
        {2024, 1, 32, "Invalid day 32 for 2024-01"},
        {2024, 1, 257, "Invalid day 257 for 2024-01"},  // 257 = 1 in a byte
        {2024, 1, -255, "Invalid day -255 for 2024-01"},
        {2024, 1, 0, "Invalid day 0 for 2024-01"},
    };
    for (const auto& c : cases) {
        try {
            (void)TDateTime::Encode(c.y, c.mo, c.d);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    for (int m : {0, 13, 257, -1}) EXPECT_THROW(TDateTime::Encode(2024, m, 1), std::invalid_argument) << m;
    for (int y : {0, 10000, -1}) EXPECT_THROW(TDateTime::Encode(y, 1, 1), std::invalid_argument) << y;
}

TEST(DateTime, FromIsoRefusesOtherForms) {
    for (const char* bad : {"", "2024-3-01", "2024/03/01", "2024-03-01T", "2024-03-01 10:00:00", "2024-03-01T10:00",
                            "2024-02-30", "24-03-01", "2024-03-01T25:00:00", "2024-03-01Z", "abcd-ef-gh",
                            "2024-03-01T10:00:00.5"}) {
        EXPECT_THROW(TDateTime::FromIso(bad), std::invalid_argument) << bad;
    }
}

TEST(DateTime, OrdersByInstant) {
    EXPECT_LT(TDateTime::Encode(2024, 1, 31), TDateTime::Encode(2024, 2, 1));
    EXPECT_LT(TDateTime::Encode(1969, 12, 31, 23, 59, 59), TDateTime::Encode(1970, 1, 1));
}

TEST(DateTime, FormatsWithClassicCodes) {
    const TDateTime t = TDateTime::Encode(2024, 3, 7, 9, 5, 2);
    EXPECT_EQ(t.Format("dd/mm/yyyy"), "07/03/2024");
    EXPECT_EQ(t.Format("yyyy-mm-dd hh:nn:ss"), "2024-03-07 09:05:02");
    EXPECT_EQ(t.Format("DD/MM/YY"), "07/03/24");
    EXPECT_EQ(t.Format("\"dia\" dd"), "dia 07");  // quoted text is literal
    EXPECT_EQ(t.Format("mm"), "03");
}

TEST(DateTime, NowIsAPlausibleLocalDate) {
    const TDateTime n = Now();
    EXPECT_GE(n.Year(), 2020);
    EXPECT_LE(n.Year(), 9999);
}

TEST(FieldTypeNames, RoundTripAndRefuseUnknown) {
    for (TFieldType t : {TFieldType::ftString, TFieldType::ftFloat, TFieldType::ftDateTime, TFieldType::ftInteger})
        EXPECT_EQ(FieldTypeFromName(FieldTypeName(t)), t);
    EXPECT_EQ(std::string(FieldTypeName(TFieldType::ftDateTime)), "datetime");
    EXPECT_THROW(FieldTypeFromName("String"), std::invalid_argument);
    EXPECT_THROW(FieldTypeFromName("date"), std::invalid_argument);
}

}  // namespace
}  // namespace hlv
