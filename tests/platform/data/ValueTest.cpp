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
