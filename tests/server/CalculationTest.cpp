// The gross revenue calculation: the rule itself, and CalculaReceitaBruta on
// a real database (notes summed by the triggers, classified by table).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

#include "ServerTestSupport.h"
#include "server/logic/Calculation.h"
#include "server/logic/CalculationService.h"
#include "server/logic/Refusal.h"

namespace hlv::server {
namespace {

using test::AddNote;
using test::Month;
using test::YM;

TEST(ServerRevenueRule, ComposeMinusDeductAndCarried) {
    struct Case {
        double c, d, n, revenue, negative;
    };
    for (const Case& k : {Case{1000, 300, 200, 500, 0}, Case{100, 300, 50, 0, 250}, Case{300, 300, 0, 0, 0},
                          Case{0, 0, 120, 0, 120}, Case{0.01, 0, 0, 0.01, 0}}) {
        RevenueResult r = ApplyRevenueRule(ToCents(k.c), ToCents(k.d), ToCents(k.n));
        EXPECT_EQ(r.revenue, ToCents(k.revenue)) << k.c << " " << k.d << " " << k.n;
        EXPECT_EQ(r.negative, ToCents(k.negative)) << k.c << " " << k.d << " " << k.n;
    }
}

TEST(ServerMoney, RoundsTheDecimalTextOfAnAmountHalvesAwayFromZero) {
    struct Case {
        double amount;
        Cents cents;
    };
    // 1.005, 0.285 and 1.115 are a little below the half in binary, 2.675 a little above.
    for (const Case& k : {Case{1.005, 101}, Case{0.285, 29}, Case{2.675, 268}, Case{1.115, 112}, Case{8.345, 835},
                          Case{-1.005, -101}, Case{-0.285, -29}, Case{0.005, 1}, Case{0.0049999, 0}, Case{0.001, 0},
                          Case{1e-300, 0}, Case{0.1 + 0.2, 30}, Case{799.9999999999999, 80000}, Case{123.456, 12346},
                          Case{12345678901.005, 1234567890101}, Case{1e13, kMaxCents}, Case{-1e13, -kMaxCents},
                          Case{0, 0}, Case{7, 700}})
        EXPECT_EQ(ToCents(k.amount), k.cents) << k.amount;
}

// Whole cents, as nearly every stored amount is, and their nearest
// neighbours among the doubles, read back as the same cents; a little off
// the whole cent is rounded by the decimal text, at any size.
TEST(ServerMoney, WholeCentsAndTheirNeighboursReadBackExactly) {
    std::mt19937_64 rnd(20270102);
    std::vector<Cents> cents;
    for (Cents c = -200000; c <= 200000; ++c) cents.push_back(c);
    for (Cents limit : {Cents{100'000'000}, Cents{10'000'000'000'000}, kMaxCents})
        for (int i = 0; i < 20000; ++i)
            cents.push_back(static_cast<Cents>(rnd() % static_cast<std::uint64_t>(2 * limit + 1)) - limit);
    for (Cents c : cents) {
        const double amount = FromCents(c);
        ASSERT_EQ(ToCents(amount), c) << amount;
        ASSERT_EQ(ToCents(std::nextafter(amount, 1e300)), c) << c;
        ASSERT_EQ(ToCents(std::nextafter(amount, -1e300)), c) << c;
    }
    struct Case {
        double amount;
        Cents cents;
    };
    for (const Case& k : {Case{12.344, 1234}, Case{12.346, 1235}, Case{-12.346, -1235}, Case{12.3449999, 1234},
                          Case{12.345, 1235}, Case{99999999999.994, 9999999999999}, Case{99999999999.996, 10000000000000},
                          Case{0.0151, 2}, Case{1234567.8951, 123456790}})
        EXPECT_EQ(ToCents(k.amount), k.cents) << k.amount;
}

TEST(ServerMoney, RefusesAmountsBeyondTheLimit) {
    for (double amount : {1e13 + 0.01, -1e13 - 0.01, 1e300, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(ToCents(amount), AmountOutOfRange) << amount;
}

TEST(ServerRevenueRule, ArithmeticIsCheckedAndBounded) {
    // At the limit the rule still answers...
    EXPECT_EQ(ApplyRevenueRule(0, kMaxCents, 0), (RevenueResult{0, kMaxCents}));
    EXPECT_EQ(ApplyRevenueRule(kMaxCents, kMaxCents, kMaxCents), (RevenueResult{0, kMaxCents}));
    // ...past it, or where 64 bits would wrap, it refuses instead of writing what no one can read.
    const Cents huge = std::numeric_limits<Cents>::max();
    for (auto [c, d, n] : {std::tuple<Cents, Cents, Cents>{0, kMaxCents, 1}, {0, huge, 1}, {0, 1, huge},
                           {std::numeric_limits<Cents>::min(), 0, 1}, {0, kMaxCents, kMaxCents}})
        EXPECT_THROW(ApplyRevenueRule(c, d, n), AmountOutOfRange) << c << " " << d << " " << n;
}

TEST(ServerCalculationService, ABalanceBeyondTheLimitIsRefusedAndNothingIsWritten) {
    auto store = test::MemoryStore();
    // Two months of deductions at the limit: the second would leave twice the limit.
    AddNote(*store, "2024-01-05", "02", 1e13);
    AddNote(*store, "2024-02-05", "02", 1e13);
    store->InsertMonth(Month(YM(2023, 12), "C", 5, 0, 5, 0, "M"));
    try {
        InTransaction(*store, TxKind::Write, [&] { CalculateFrom(*store, "01", "00001", YM(2024, 1)); });
        FAIL() << "calculated past the limit";
    } catch (const Refusal& r) {
        std::string m = r.what();
        EXPECT_NE(m.find("02/2024"), std::string::npos) << m;
        EXPECT_NE(m.find("Saldo Negativo"), std::string::npos) << m;
        EXPECT_NE(m.find("10.000.000.000.000,00"), std::string::npos) << m;
    }
    // Nothing was written, and the company's months can still be read.
    EXPECT_EQ(store->ListMonths("01", "00001", kFirstMonth, kLastMonth).size(), 1u);
}

TEST(ServerCalculationService, NoteSumsBeyondTheLimitAreRefused) {
    auto store = test::MemoryStore();
    AddNote(*store, "2024-03-05", "01", 1e13);
    AddNote(*store, "2024-03-06", "01", 0.01);
    try {
        CalculateFrom(*store, "01", "00001", YM(2024, 3));
        FAIL() << "calculated past the limit";
    } catch (const Refusal& r) {
        EXPECT_NE(std::string(r.what()).find("Compõe Receita (+)"), std::string::npos) << r.what();
    }
    EXPECT_FALSE(store->FindMonth("01", "00001", YM(2024, 3)));
}

struct Expected {
    YearMonth month;
    double compose, deduct, revenue, negative;
    std::string manual;
};

struct CalcCase {
    const char* name;
    std::function<void(IStore&)> setup;
    YearMonth from;
    std::vector<Expected> months;  // every stored month of company 01, table 00001, afterwards
    std::vector<YearMonth> notCalculated = {};  // months whose status must stay as stored
};

// Parameters print as their case name.
void PrintTo(const CalcCase& c, std::ostream* os) { *os << c.name; }

class ServerCalculation : public ::testing::TestWithParam<CalcCase> {};

TEST_P(ServerCalculation, WritesEveryMonthFromTheStart) {
    const CalcCase& c = GetParam();
    auto store = test::MemoryStore();
    c.setup(*store);
    CalculateFrom(*store, "01", "00001", c.from);

    auto rows = store->ListMonths("01", "00001", kFirstMonth, kLastMonth);
    ASSERT_EQ(rows.size(), c.months.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& e = c.months[i];
        const auto& r = rows[i];
        SCOPED_TRACE(r.month.Display());
        EXPECT_EQ(r.month, e.month);
        EXPECT_EQ(r.compose, ToCents(e.compose));
        EXPECT_EQ(r.deduct, ToCents(e.deduct));
        EXPECT_EQ(r.revenue, ToCents(e.revenue));
        EXPECT_EQ(r.negative, ToCents(e.negative));
        EXPECT_EQ(r.manual, e.manual);
        bool untouched = std::find(c.notCalculated.begin(), c.notCalculated.end(), r.month) != c.notCalculated.end();
        if (!untouched) {
            EXPECT_EQ(r.status, "C");
        }
    }
}

const CalcCase kCases[] = {
    {"CarryOverSeveralMonths",
     [](IStore& s) {
         AddNote(s, "2024-01-10", "01", 1000);
         AddNote(s, "2024-01-20", "02", 1500);  // returns above the sales: 500 carried
         AddNote(s, "2024-02-05", "01", 200);   // 200 - 500: still 300 carried
         AddNote(s, "2024-03-05", "01", 1000);  // 1000 - 300
     },
     YM(2024, 1),
     {{YM(2024, 1), 1000, 1500, 0, 500, ""}, {YM(2024, 2), 200, 0, 0, 300, ""}, {YM(2024, 3), 1000, 0, 700, 0, ""}}},

    {"DeductionsAboveSalesInOneMonth",
     [](IStore& s) {
         AddNote(s, "2024-05-02", "01", 100);
         AddNote(s, "2024-05-03", "02", 300);
     },
     YM(2024, 5),
     {{YM(2024, 5), 100, 300, 0, 200, ""}}},

    {"BlockedMonthInsideTheRangeIsRecalculatedAndUnblocked",
     [](IStore& s) {
         s.InsertMonth(Month(YM(2024, 1), "C", 50, 0, 50, 0));
         s.InsertMonth(Month(YM(2024, 2), "B", 999, 0, 999, 0));
         AddNote(s, "2024-01-15", "01", 400);
         AddNote(s, "2024-02-15", "01", 250);
     },
     YM(2024, 1),
     {{YM(2024, 1), 400, 0, 400, 0, ""}, {YM(2024, 2), 250, 0, 250, 0, ""}}},

    {"MonthWithoutNotesKeepsItsTypedAmounts",
     [](IStore& s) {
         AddNote(s, "2024-01-15", "01", 100);
         AddNote(s, "2024-01-16", "02", 250);  // 150 carried into February
         s.InsertMonth(Month(YM(2024, 2), "C", 500, 100, 400, 0, "M"));
     },
     YM(2024, 1),
     {{YM(2024, 1), 100, 250, 0, 150, ""}, {YM(2024, 2), 500, 100, 250, 0, "M"}}},

    {"NotesReplaceTypedAmountsAndClearTheManualMark",
     [](IStore& s) {
         s.InsertMonth(Month(YM(2024, 4), "C", 9000, 0, 9000, 0, "M"));
         AddNote(s, "2024-04-01", "01", 321.45);
     },
     YM(2024, 4),
     {{YM(2024, 4), 321.45, 0, 321.45, 0, ""}}},

    {"NoteOfAnUnclassifiedTypeIsIgnored",
     [](IStore& s) {
         AddNote(s, "2024-06-10", "01", 100);
         AddNote(s, "2024-06-11", "03", 5000);  // "03" is in no list of the table
         AddNote(s, "2024-07-11", "04", 700);   // a month with unclassified notes only
         s.InsertMonth(Month(YM(2024, 8), "P", 10, 0, 10, 0, "M"));
     },
     YM(2024, 6),
     {{YM(2024, 6), 100, 0, 100, 0, ""}, {YM(2024, 8), 10, 0, 10, 0, "M"}}},

    {"AmountsAreSummedInWholeCents",
     [](IStore& s) {
         AddNote(s, "2024-09-01", "01", 10.10);
         AddNote(s, "2024-09-02", "01", 20.20);
         AddNote(s, "2024-09-03", "01", 0.30);
         AddNote(s, "2024-09-04", "02", 0.10);
         AddNote(s, "2024-09-05", "02", 0.20);
     },
     YM(2024, 9),
     {{YM(2024, 9), 30.60, 0.30, 30.30, 0, ""}}},

    {"HalvesOfNotesGoAwayFromZero",
     [](IStore& s) {
         AddNote(s, "2024-10-01", "01", 1.005);  // 1.01, although 1.005 is 1.00499... in binary
         AddNote(s, "2024-10-02", "01", 0.285);  // 0.29
         AddNote(s, "2024-10-03", "01", 2.675);  // 2.68
         AddNote(s, "2024-10-04", "02", 0.015);  // 0.02
     },
     YM(2024, 10),
     {{YM(2024, 10), 3.98, 0.02, 3.96, 0, ""}}},

    {"CarriedBalanceComesFromTheStoredMonthBeforeTheStart",
     [](IStore& s) {
         s.InsertMonth(Month(YM(2023, 12), "B", 0, 400, 0, 400, "M"));
         AddNote(s, "2024-01-05", "01", 1000);
     },
     YM(2024, 1),
     {{YM(2023, 12), 0, 400, 0, 400, "M"}, {YM(2024, 1), 1000, 0, 600, 0, ""}},
     {YM(2023, 12)}},

    {"AMonthWithoutRowOrNotesCarriesNothing",
     [](IStore& s) {
         AddNote(s, "2024-01-05", "02", 500);  // January leaves 500
         AddNote(s, "2024-03-05", "01", 100);  // February has nothing at all
     },
     YM(2024, 1),
     {{YM(2024, 1), 0, 500, 0, 500, ""}, {YM(2024, 3), 100, 0, 100, 0, ""}}},

    {"MonthsBeforeTheStartAreLeftAlone",
     [](IStore& s) {
         s.InsertMonth(Month(YM(2024, 1), "P", 7, 0, 7, 0, "M"));
         AddNote(s, "2024-01-05", "01", 100);
         AddNote(s, "2024-02-05", "01", 200);
     },
     YM(2024, 2),
     {{YM(2024, 1), 7, 0, 7, 0, "M"}, {YM(2024, 2), 200, 0, 200, 0, ""}},
     {YM(2024, 1)}},

    {"StartMonthThatNoLongerExistsCalculatesTheLaterOnes",
     [](IStore& s) {
         // The month asked for was just deleted; the next one loses its carry.
         s.InsertMonth(Month(YM(2024, 6), "C", 100, 0, 50, 0, "M"));
     },
     YM(2024, 5),
     {{YM(2024, 6), 100, 0, 100, 0, "M"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServerCalculation, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ServerCalculationService, NotesOfAnotherCompanyDoNotCount) {
    auto store = test::MemoryStore();
    AddNote(*store, "2024-01-05", "01", 100, "01");
    AddNote(*store, "2024-01-05", "01", 900, "02");
    CalculateFrom(*store, "01", "00001", YM(2024, 1));
    auto m = store->FindMonth("01", "00001", YM(2024, 1));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->compose, ToCents(100));
}

TEST(ServerCalculationService, ClassificationOfTheTableDecides) {
    auto store = test::MemoryStore();
    store->InsertClassification({"00002", "03", "C"});  // table 00002 counts "03", not "01"
    AddNote(*store, "2024-01-05", "01", 100);
    AddNote(*store, "2024-01-06", "03", 40);
    CalculateFrom(*store, "01", "00002", YM(2024, 1));
    auto m = store->FindMonth("01", "00002", YM(2024, 1));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->compose, ToCents(40));
    EXPECT_FALSE(store->FindMonth("01", "00001", YM(2024, 1)));
}

TEST(ServerCalculationService, RefusesUnknownCompanyOrTable) {
    auto store = test::MemoryStore();
    EXPECT_THROW(CalculateFrom(*store, "09", "00001", YM(2024, 1)), Refusal);
    EXPECT_THROW(CalculateFrom(*store, "02", "00002", YM(2024, 1)), Refusal);
}

TEST(ServerCalculationService, CalculatingTwiceGivesTheSameMonths) {
    auto store = test::MemoryStore();
    AddNote(*store, "2024-01-05", "01", 100);
    AddNote(*store, "2024-02-05", "02", 300);
    CalculateFrom(*store, "01", "00001", YM(2024, 1));
    auto first = store->ListMonths("01", "00001", kFirstMonth, kLastMonth);
    CalculateFrom(*store, "01", "00001", YM(2024, 1));
    EXPECT_EQ(store->ListMonths("01", "00001", kFirstMonth, kLastMonth), first);
}

}  // namespace
}  // namespace hlv::server
