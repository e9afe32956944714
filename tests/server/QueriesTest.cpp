// The read methods and the block command on a store.

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "server/logic/Blocking.h"
#include "server/logic/Queries.h"
#include "server/logic/Refusal.h"

namespace hlv::server {
namespace {

using test::Month;
using test::YM;

std::vector<std::string> Codes(const std::vector<OperType>& v) {
    std::vector<std::string> out;
    for (const auto& t : v) out.push_back(t.code);
    return out;
}

TEST(ServerQueries, CompaniesAndTablesByCodeOrAll) {
    auto s = test::MemoryStore();
    EXPECT_EQ(QueryCompanies(*s, "T").size(), 2u);
    EXPECT_EQ(QueryCompanies(*s, "02").at(0).name, "EMPRESA DOIS LTDA");
    EXPECT_TRUE(QueryCompanies(*s, "2").empty());  // codes are matched as sent
    EXPECT_TRUE(QueryCompanies(*s, "").empty());
    auto tables = QueryTables(*s, "01", "T");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].code, "00001");
    EXPECT_EQ(tables[1].code, "00002");
    EXPECT_TRUE(QueryTables(*s, "02", "00002").empty());
    EXPECT_TRUE(QueryTables(*s, "", "T").empty());
}

TEST(ServerQueries, ClassifiedListsOrderDeductingByEntryExitThenCode) {
    auto s = test::MemoryStore();
    s->InsertOperType({"00", "ESTORNO", "S"});
    s->InsertClassification({"00001", "00", "D"});
    s->InsertClassification({"00001", "04", "D"});
    auto d = QueryClassified(*s, "D", "00001");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].type.code, "02");  // E before S, whatever the code
    EXPECT_EQ(d[1].type.code, "04");
    EXPECT_EQ(d[2].type.code, "00");
    EXPECT_EQ(d[2].kind, "D");
    EXPECT_EQ(d[2].table, "00001");
    EXPECT_THROW(QueryClassified(*s, "X", "00001"), Refusal);
}

TEST(ServerQueries, PesqTipoOperFilters) {
    auto s = test::MemoryStore();  // 01 S (C), 02 E (D), 03 S, 04 E
    struct Case {
        const char *es, *code, *scope, *exclude, *table;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"T", "T", "T", "N", "", {"01", "02", "03", "04"}},
        {"", "T", "T", "N", "", {"01", "02", "03", "04"}},  // empty selector: both kinds
        {"S", "T", "T", "N", "", {"01", "03"}},
        {"E", "T", "T", "N", "", {"02", "04"}},
        {"S", "T", "T", "S", "00001", {"03"}},              // lookup, composing
        {"T", "T", "T", "S", "00001", {"03", "04"}},        // lookup, deducting
        {"S", "01", "T", "N", "", {"01"}},                  // code exists
        {"E", "01", "T", "N", "", {}},                      // exists, of the other kind
        {"", "02", "T", "N", "", {"02"}},                   // a typed deducting code
        {"S", "01", "C", "S", "00001", {}},                 // still free? classified "C"
        {"S", "01", "D", "S", "00001", {"01"}},             // only the "D" list counts
        {"E", "02", "T", "S", "00001", {}},
        {"S", "01", "T", "S", "00002", {"01"}},             // another table
        {"S", "99", "T", "N", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.es) + "," + c.code + "," + c.scope + "," + c.exclude + "," + c.table);
        EXPECT_EQ(Codes(QueryOperTypes(*s, c.es, c.code, c.scope, c.exclude, c.table)), c.expected);
    }
    EXPECT_THROW(QueryOperTypes(*s, "X", "T", "T", "N", ""), Refusal);
    EXPECT_THROW(QueryOperTypes(*s, "S", "T", "Q", "N", ""), Refusal);
    EXPECT_THROW(QueryOperTypes(*s, "S", "T", "T", "", ""), Refusal);
}

TEST(ServerQueries, YearMustBeAWholeNumberFrom1To9999) {
    for (const char* bad : {"", "abc", "0", "10000", "20.5", "-1", "2O24", "12345"})
        EXPECT_FALSE(ParseYear(bad)) << bad;
    EXPECT_EQ(ParseYear("2024"), 2024);
    EXPECT_EQ(ParseYear("1"), 1);
    EXPECT_EQ(ParseYear("9999"), 9999);
    EXPECT_EQ(ParseYear(" 2024 "), 2024);

    auto s = test::MemoryStore();
    try {
        QueryYear(*s, "01", "abc", "00001");
        FAIL();
    } catch (const Refusal& r) {
        EXPECT_EQ(std::string(r.what()), "Ano inválido: \"abc\". Informe um ano de 1 a 9999.");
    }
}

class ServerMonthQueries : public ::testing::Test {
protected:
    void SetUp() override {
        s = test::MemoryStore();
        s->InsertMonth(Month(YM(2023, 12), "C", 0, 10, 0, 10));
        s->InsertMonth(Month(YM(2024, 1), "C", 100, 0, 90, 0));
        s->InsertMonth(Month(YM(2024, 2), "P", 0, 0, 0, 0, "M"));
        s->InsertMonth(Month(YM(2024, 4), "B", 0, 50, 0, 50));
        s->InsertMonth(Month(YM(2024, 6), "C", 10, 0, 10, 0));
        s->InsertMonth(Month(YM(2024, 3), "C", 1, 0, 1, 0, "", "01", "00002"));  // other table
    }
    std::unique_ptr<SqliteStore> s;
};

TEST_F(ServerMonthQueries, YearInOrderOnlyOfThatTable) {
    auto y = QueryYear(*s, "01", "2024", "00001");
    ASSERT_EQ(y.size(), 4u);
    EXPECT_EQ(y[0].month, YM(2024, 1));
    EXPECT_EQ(y[3].month, YM(2024, 6));
    EXPECT_TRUE(QueryYear(*s, "01", "2025", "00001").empty());
}

TEST_F(ServerMonthQueries, PreviousNegativeBalanceIsOfTheCalendarMonthBefore) {
    EXPECT_EQ(QueryPreviousNegative(*s, "01", YM(2024, 1), "00001"), ToCents(10));  // across the year
    EXPECT_EQ(QueryPreviousNegative(*s, "01", YM(2024, 5), "00001"), ToCents(50));
    EXPECT_EQ(QueryPreviousNegative(*s, "01", YM(2024, 2), "00001"), Cents{0});    // a row with 0
    EXPECT_FALSE(QueryPreviousNegative(*s, "01", YM(2024, 4), "00001"));          // March: no row
    EXPECT_FALSE(QueryPreviousNegative(*s, "01", kFirstMonth, "00001"));
}

TEST_F(ServerMonthQueries, CalculatedOrBlockedMonthsAfterTheGivenOne) {
    auto after = QueryCalculatedAfter(*s, "01", YM(2024, 1), "00001");
    ASSERT_EQ(after.size(), 2u);  // February is "P"
    EXPECT_EQ(after[0].month, YM(2024, 4));
    EXPECT_EQ(after[1].month, YM(2024, 6));
    EXPECT_TRUE(QueryCalculatedAfter(*s, "01", YM(2024, 6), "00001").empty());
}

TEST_F(ServerMonthQueries, NextExistingMonthAndTheMonthItself) {
    EXPECT_EQ(QueryNextMonth(*s, "01", YM(2024, 2), "00001")->month, YM(2024, 4));
    EXPECT_EQ(QueryNextMonth(*s, "01", YM(2024, 1), "00001")->month, YM(2024, 2));
    EXPECT_FALSE(QueryNextMonth(*s, "01", YM(2024, 6), "00001"));
    EXPECT_TRUE(QueryMonth(*s, "01", YM(2024, 4), "00001"));
    EXPECT_FALSE(QueryMonth(*s, "01", YM(2024, 3), "00001"));
}

// The next month is the first a calculation from there would work out: one
// with a row or with notes of a type classified for the table, whichever
// comes first.
TEST_F(ServerMonthQueries, NextMonthCountsAMonthThatHasOnlyNotes) {
    struct Case {
        const char* name;
        const char* noteDate;
        const char* type;
        const char* company;
        YearMonth after;
        YearMonth expected;
    };
    for (const Case& c : {Case{"notes before the next row", "2024-03-15", "01", "01", YM(2024, 2), YM(2024, 3)},
                          Case{"deducting notes count too", "2024-03-15", "02", "01", YM(2024, 2), YM(2024, 3)},
                          Case{"notes after the next row", "2024-05-15", "01", "01", YM(2024, 2), YM(2024, 4)},
                          Case{"notes after the last row", "2024-08-02", "01", "01", YM(2024, 6), YM(2024, 8)},
                          Case{"an unclassified type counts for nothing", "2024-03-15", "03", "01", YM(2024, 2),
                               YM(2024, 4)},
                          Case{"another company's notes", "2024-03-15", "01", "02", YM(2024, 2), YM(2024, 4)}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        test::AddNote(*s, c.noteDate, c.type, 100, c.company);
        auto next = QueryNextMonth(*s, "01", c.after, "00001");
        ASSERT_TRUE(next);
        EXPECT_EQ(next->month, c.expected);
        EXPECT_EQ(next->company, "01");
        EXPECT_EQ(next->table, "00001");
    }
    SetUp();
    test::AddNote(*s, "2024-03-15", "03", 100);
    EXPECT_FALSE(QueryNextMonth(*s, "01", YM(2024, 6), "00001")) << "nothing after June";
}

TEST_F(ServerMonthQueries, NotesOfTheCompanyDatedInTheMonth) {
    s->InsertNote({"01", "0002", "10", TDateTime::FromIso("2024-03-31T23:59:59"), "03", 5});
    s->InsertNote({"01", "0001", "11", TDateTime::FromIso("2024-03-01"), "01", 5});
    s->InsertNote({"01", "0001", "12", TDateTime::FromIso("2024-04-01"), "01", 5});
    s->InsertNote({"02", "0001", "13", TDateTime::FromIso("2024-03-10"), "01", 5});
    auto notes = QueryNotes(*s, "01", YM(2024, 3));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].branch, "0001");
    EXPECT_EQ(notes[0].number, "11");
    EXPECT_EQ(notes[1].number, "10");
}

TEST_F(ServerMonthQueries, BlockAndUnblock) {
    BlockMonth(*s, "01", YM(2024, 2), "B", "00001");
    EXPECT_EQ(s->FindMonth("01", "00001", YM(2024, 2))->status, "B");
    EXPECT_EQ(s->FindMonth("01", "00001", YM(2024, 2))->manual, "M");  // the mark stays
    BlockMonth(*s, "01", YM(2024, 2), "D", "00001");
    EXPECT_EQ(s->FindMonth("01", "00001", YM(2024, 2))->status, "C");

    struct Bad {
        YearMonth month;
        const char* action;
        const char* says;
    };
    for (const Bad& b : {Bad{YM(2024, 3), "B", "O mês 03/2024 não está cadastrado."},
                         Bad{YM(2024, 4), "B", "O mês 04/2024 já está bloqueado."},
                         Bad{YM(2024, 1), "D", "O mês 01/2024 não está bloqueado."},
                         Bad{YM(2024, 1), "X", "Ação de bloqueio inválida"},
                         Bad{YM(2024, 1), "b", "Ação de bloqueio inválida"}}) {
        try {
            BlockMonth(*s, "01", b.month, b.action, "00001");
            ADD_FAILURE() << b.says;
        } catch (const Refusal& r) {
            EXPECT_NE(std::string(r.what()).find(b.says), std::string::npos) << r.what();
        }
    }
}

}  // namespace
}  // namespace hlv::server
