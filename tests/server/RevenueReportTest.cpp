// The rate rule of the Simples Nacional and the revenue report: the rate
// tables as the law has them (every bracket, their edges), the worked check,
// rounding of the effective rate and the tax, the first months of activity,
// missing months, the ceiling, versions of the tables, and the report's
// refusals and answer on a real database.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ServerTestSupport.h"
#include "server/logic/Refusal.h"
#include "server/logic/RevenueReport.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"

namespace hlv::server {
namespace {

using test::YM;

const RateTableVersion& Law2018() { return *RateTables::Builtin().InForce(YM(2018, 1)); }
const AnnexTable& Annex(const std::string& name) { return *Law2018().Find(name); }
Cents Reais(double r) { return ToCents(r); }

// ---- the tables as the law has them -------------------------------------------

struct LawBracket {
    const char* annex;
    int bracket;
    double upTo;
    NominalRate rate;  // hundredths of a percent
    double deduction;
};

// LC 123/2006, Annexes I to V, as worded by LC 155/2016 (in force since 2018).
const LawBracket kLaw[] = {
    {"I", 1, 180000.00, 400, 0},          {"I", 2, 360000.00, 730, 5940},
    {"I", 3, 720000.00, 950, 13860},      {"I", 4, 1800000.00, 1070, 22500},
    {"I", 5, 3600000.00, 1430, 87300},    {"I", 6, 4800000.00, 1900, 378000},
    {"II", 1, 180000.00, 450, 0},         {"II", 2, 360000.00, 780, 5940},
    {"II", 3, 720000.00, 1000, 13860},    {"II", 4, 1800000.00, 1120, 22500},
    {"II", 5, 3600000.00, 1470, 85500},   {"II", 6, 4800000.00, 3000, 720000},
    {"III", 1, 180000.00, 600, 0},        {"III", 2, 360000.00, 1120, 9360},
    {"III", 3, 720000.00, 1350, 17640},   {"III", 4, 1800000.00, 1600, 35640},
    {"III", 5, 3600000.00, 2100, 125640}, {"III", 6, 4800000.00, 3300, 648000},
    {"IV", 1, 180000.00, 450, 0},         {"IV", 2, 360000.00, 900, 8100},
    {"IV", 3, 720000.00, 1020, 12420},    {"IV", 4, 1800000.00, 1400, 39780},
    {"IV", 5, 3600000.00, 2200, 183780},  {"IV", 6, 4800000.00, 3300, 828000},
    {"V", 1, 180000.00, 1550, 0},         {"V", 2, 360000.00, 1800, 4500},
    {"V", 3, 720000.00, 1950, 9900},      {"V", 4, 1800000.00, 2050, 17100},
    {"V", 5, 3600000.00, 2300, 62100},    {"V", 6, 4800000.00, 3050, 540000},
};

TEST(RateTables, TheBuiltInTableIsTheLawOf2018) {
    const auto& v = Law2018();
    EXPECT_EQ(v.validFrom, YM(2018, 1));
    EXPECT_NE(v.reference.find("Lei Complementar nº 123/2006"), std::string::npos);
    EXPECT_NE(v.reference.find("155/2016"), std::string::npos);
    EXPECT_EQ(v.ceiling, Reais(4800000));
    EXPECT_EQ(RateTables::Builtin().InForce(YM(2017, 12)), nullptr);
    for (const auto& name : AnnexNames()) ASSERT_EQ(Annex(name).brackets.size(), 6u) << name;
    for (const auto& law : kLaw) {
        SCOPED_TRACE(std::string("Anexo ") + law.annex + " faixa " + std::to_string(law.bracket));
        const RateBracket& b = Annex(law.annex).brackets.at(law.bracket - 1);
        EXPECT_EQ(b.number, law.bracket);
        EXPECT_EQ(b.upTo, Reais(law.upTo));
        EXPECT_EQ(b.rate, law.rate);
        EXPECT_EQ(b.deduction, Reais(law.deduction));
    }
}

// Every edge of every annex: the bound itself is in the bracket, one cent more
// is in the next; above the last bound the company is above the ceiling.
TEST(RateRule, BracketEdgesOfEveryAnnex) {
    for (const auto& law : kLaw) {
        SCOPED_TRACE(std::string("Anexo ") + law.annex + " faixa " + std::to_string(law.bracket));
        const Cents bound = Reais(law.upTo);
        RateOutcome at = ApplyRate(Annex(law.annex), Law2018().ceiling, bound);
        RateOutcome above = ApplyRate(Annex(law.annex), Law2018().ceiling, bound + 1);
        EXPECT_EQ(at.bracket, law.bracket);
        EXPECT_EQ(at.nominal, law.rate);
        EXPECT_EQ(at.deduction, Reais(law.deduction));
        EXPECT_FALSE(at.aboveCeiling);
        if (law.bracket < 6) {
            EXPECT_EQ(above.bracket, law.bracket + 1);
            EXPECT_FALSE(above.aboveCeiling);
            // The deductions make brackets 1 to 5 meet: the effective rate does
            // not jump at the edge (a mistyped deduction would).
            if (law.bracket < 5) {
                EXPECT_NEAR(at.effective, above.effective, 1);
            }
        } else {
            EXPECT_EQ(above.bracket, 6);
            EXPECT_TRUE(above.aboveCeiling);
        }
    }
}

struct RateCase {
    const char* name;
    const char* annex;
    double rbt12;
    int bracket;
    NominalRate nominal;
    double deduction;
    EffectiveRateMillionths effective;
    bool aboveCeiling;
};

TEST(RateRule, EffectiveRateCases) {
    const RateCase cases[] = {
        // (1,000,000.00 × 10.70 % − 22,500.00) / 1,000,000.00 = 8.45 %
        {"worked check: Annex I, 1,000,000.00", "I", 1000000.00, 4, 1070, 22500, 84500, false},
        {"no revenue yet: the first bracket's nominal rate", "I", 0, 1, 400, 0, 40000, false},
        {"first bracket: effective equals nominal", "III", 99999.99, 1, 600, 0, 60000, false},
        // 11.20 % − 9,360 / 360,000 = 8.60 %
        {"Annex III at the end of bracket 2", "III", 360000.00, 2, 1120, 9360, 86000, false},
        // 7.30 % − 5,940 / 190,000 = 4.1736842...% -> 4.1737 %
        {"rounded half up to four decimals of a percent", "I", 190000.00, 2, 730, 5940, 41737, false},
        // 30.50 % − 540,000 / 4,800,000 = 19.25 %
        {"Annex V at the ceiling", "V", 4800000.00, 6, 3050, 540000, 192500, false},
        // 30 % − 720,000 / 3,600,000.01 = 10.0000000556 %
        {"Annex II one cent into bracket 6", "II", 3600000.01, 6, 3000, 720000, 100000, false},
        // 19 % − 378,000 / 6,000,000 = 12.70 %, with the last bracket's figures
        {"above the ceiling: flagged, last bracket", "I", 6000000.00, 6, 1900, 378000, 127000, true},
        {"one cent above the ceiling", "IV", 4800000.01, 6, 3300, 828000, 157500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RateOutcome r = ApplyRate(Annex(c.annex), Law2018().ceiling, Reais(c.rbt12));
        EXPECT_EQ(r.bracket, c.bracket);
        EXPECT_EQ(r.nominal, c.nominal);
        EXPECT_EQ(r.deduction, Reais(c.deduction));
        EXPECT_EQ(r.effective, c.effective);
        EXPECT_EQ(r.aboveCeiling, c.aboveCeiling);
    }
}

struct TaxCase {
    const char* name;
    const char* annex;
    double rbt12;
    Cents revenue;
    Cents tax;
};

TEST(RateRule, TaxOfTheMonthRoundsOnceToTheCentHalvesUp) {
    const TaxCase cases[] = {
        {"worked check: 100,000.00 at 8.45 %", "I", 1000000.00, 10000000, 845000},
        // 1,000,000.00 × 4.1736842105...% = 41,736.842... (the rounded rate would give 41,737.00)
        {"from the exact rate, not the rounded one", "I", 190000.00, 100000000, 4173684},
        {"half a cent goes up (0.75 × 6 % = 4.5 cents)", "III", 100000.00, 75, 5},
        {"less than half a cent goes down (0.37 × 4 % = 1.48 cents)", "I", 100000.00, 37, 1},
        {"no revenue, no tax", "I", 1000000.00, 0, 0},
        {"no RBT12 yet: nominal rate of bracket 1", "II", 0, 123456, 5556},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RateOutcome r = ApplyRate(Annex(c.annex), Law2018().ceiling, Reais(c.rbt12));
        EXPECT_EQ(TaxAtRate(r, Reais(c.rbt12), c.revenue), c.tax);
    }
}

// ---- RBT12 and the first months of activity ---------------------------------

struct MonthCase {
    const char* name;
    YearMonth month;
    std::optional<YearMonth> start;
    Rbt12Rule rule;
    int counted;
    std::optional<Cents> rbt12;
    std::vector<YearMonth> missing;
};

TEST(RevenueReport, Rbt12RuleCases) {
    // Revenue of the months stored: activity from March 2024, February 2025 not stored.
    std::map<YearMonth, Cents> stored = {
        {YM(2024, 3), 1000000}, {YM(2024, 4), 4000000}, {YM(2024, 5), 600000}, {YM(2024, 6), 1},
        {YM(2024, 7), 0},       {YM(2024, 8), 0},       {YM(2024, 9), 0},      {YM(2024, 10), 0},
        {YM(2024, 11), 0},      {YM(2024, 12), 0},      {YM(2025, 1), 2500000}, {YM(2025, 3), 100},
    };
    const MonthCase cases[] = {
        {"before the start of activity: no figures", YM(2024, 2), YM(2024, 3), Rbt12Rule::BeforeActivity, 0,
         std::nullopt, {}},
        {"first month: its own revenue × 12", YM(2024, 3), YM(2024, 3), Rbt12Rule::FirstMonth, 1, 12000000, {}},
        {"second month: the first month × 12", YM(2024, 4), YM(2024, 3), Rbt12Rule::Average, 1, 12000000, {}},
        {"third month: average of two × 12", YM(2024, 5), YM(2024, 3), Rbt12Rule::Average, 2, 30000000, {}},
        // (10,000.00 + 40,000.00 + 6,000.00 + 0.01) × 12 / 4 = 168,000.03
        {"fifth month: average of four × 12", YM(2024, 7), YM(2024, 3), Rbt12Rule::Average, 4, 16800003, {}},
        // (56,000.01) × 12 / 7 = 96,000.0171... -> 96,000.02
        {"average rounded to the cent", YM(2024, 10), YM(2024, 3), Rbt12Rule::Average, 7, 9600002, {}},
        // (56,000.01 + 25,000.00) × 12 / 11 = 88,363.647... -> 88,363.65
        {"twelfth month: average of eleven × 12", YM(2025, 2), YM(2024, 3), Rbt12Rule::Average, 11, 8836365, {}},
        {"13th month: the 12 months before, one missing", YM(2025, 3), YM(2024, 3), Rbt12Rule::Twelve, 12,
         5600001 + 2500000, {YM(2025, 2)}},
        {"start unknown: the 12 months before, those not stored listed", YM(2024, 5), std::nullopt,
         Rbt12Rule::Twelve, 12, 5000000,
         {YM(2023, 5), YM(2023, 6), YM(2023, 7), YM(2023, 8), YM(2023, 9), YM(2023, 10), YM(2023, 11),
          YM(2023, 12), YM(2024, 1), YM(2024, 2)}},
        {"first month not stored: listed, RBT12 zero", YM(2026, 1), YM(2026, 1), Rbt12Rule::FirstMonth, 1, 0,
         {YM(2026, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportMonth r = ReportOf(c.month, stored, c.start, Law2018(), "I");
        EXPECT_EQ(r.rule, c.rule);
        EXPECT_EQ(r.monthsCounted, c.counted);
        EXPECT_EQ(r.rbt12, c.rbt12);
        EXPECT_EQ(r.missing, c.missing);
        EXPECT_EQ(r.revenue.has_value(), stored.count(c.month) == 1);
        EXPECT_EQ(r.rate.has_value(), c.rbt12.has_value());
        EXPECT_EQ(r.tax.has_value(), c.rbt12.has_value() && r.revenue.has_value());
    }
}

TEST(RevenueReport, AMissingMonthOfActivityCountsAsZeroInTheAverageAndIsListed) {
    std::map<YearMonth, Cents> stored = {{YM(2024, 3), 1200}, {YM(2024, 5), 1200}};
    ReportMonth r = ReportOf(YM(2024, 6), stored, YM(2024, 3), Law2018(), "I");
    EXPECT_EQ(r.rule, Rbt12Rule::Average);
    EXPECT_EQ(r.rbt12, 2400 * 12 / 3);
    EXPECT_EQ(r.missing, std::vector<YearMonth>{YM(2024, 4)});
}

TEST(RevenueReport, WorkedCheckThroughAFullYear) {
    // Twelve months of 83,333.33 and one of 83,333.34: RBT12 1,000,000.00 in Annex I.
    std::map<YearMonth, Cents> stored;
    for (int m = 1; m <= 12; ++m) stored[YM(2023, m)] = m == 12 ? 8333337 : 8333333;
    stored[YM(2024, 1)] = 10000000;
    ReportMonth r = ReportOf(YM(2024, 1), stored, YM(2020, 1), Law2018(), "I");
    EXPECT_EQ(r.rbt12, Reais(1000000));
    ASSERT_TRUE(r.rate);
    EXPECT_EQ(r.rate->bracket, 4);
    EXPECT_EQ(r.rate->effective, 84500);
    EXPECT_EQ(r.tax, Reais(8450));
    EXPECT_TRUE(r.missing.empty());
}

// ---- versions of the tables ---------------------------------------------------

std::string TablesJson(const std::string& versions) { return "{\"versions\": [" + versions + "]}"; }

std::string Version(const std::string& from, const std::string& firstRate, const std::string& ceiling = "4800000.00") {
    std::string annexes;
    for (const auto& name : AnnexNames()) {
        annexes += (annexes.empty() ? "" : ",") + std::string("\"") + name + "\": [" +
                   "{\"upTo\": \"180000.00\", \"rate\": \"" + firstRate + "\", \"deduction\": \"0.00\"}," +
                   "{\"upTo\": \"" + ceiling + "\", \"rate\": \"9.00\", \"deduction\": \"9000.00\"}]";
    }
    return "{\"validFrom\": \"" + from + "\", \"reference\": \"Lei " + from + "\", \"ceiling\": \"4800000.00\", " +
           "\"annexes\": {" + annexes + "}}";
}

TEST(RateTables, ALaterLawIsANewVersionUsedFromItsMonth) {
    RateTables t = RateTables::Parse(TablesJson(Version("2018-01-01", "4.00") + "," + Version("2030-07-01", "5.00")));
    ASSERT_EQ(t.Versions().size(), 2u);
    EXPECT_EQ(t.InForce(YM(2030, 6))->reference, "Lei 2018-01-01");
    EXPECT_EQ(t.InForce(YM(2030, 7))->reference, "Lei 2030-07-01");
    EXPECT_EQ(t.InForce(YM(2040, 1))->reference, "Lei 2030-07-01");

    auto store = test::MemoryStore();
    store->InsertTable({"02", "00009", "ANEXO I", "I"});
    auto rows = BuildRevenueReport(*store, "02", "00009", YM(2030, 6), YM(2030, 7), t);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rate->nominal, 400);
    EXPECT_EQ(rows[1].rate->nominal, 500);
    EXPECT_EQ(rows[1].version->validFrom, YM(2030, 7));
}

TEST(RateTables, MalformedTablesAreRefusedWithTheEntryAtFault) {
    struct Bad {
        const char* name;
        std::string json;
        const char* where;
    };
    const Bad cases[] = {
        {"not JSON", "{", "versions"},
        {"no version", TablesJson(""), "no version"},
        {"versions out of order", TablesJson(Version("2030-01-01", "4.00") + "," + Version("2018-01-01", "4.00")),
         "versions[1]: versions must be in ascending order"},
        {"a rate with a comma", TablesJson(Version("2018-01-01", "4,00")), "versions[0].annexes.I[0]: \"rate\""},
        {"three decimals", TablesJson(Version("2018-01-01", "4.001")), "versions[0].annexes.I[0]"},
        {"bounds not ascending", TablesJson(Version("2018-01-01", "4.00", "100000.00")), "upper bounds must ascend"},
        {"validFrom not a first day", TablesJson(Version("2018-01-02", "4.00")), "validFrom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            RateTables::Parse(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

TEST(RateTables, HundredthsAreReadExactly) {
    EXPECT_EQ(ParseHundredths("10.70"), 1070);
    EXPECT_EQ(ParseHundredths("4800000.00"), 480000000);
    EXPECT_EQ(ParseHundredths("7.3"), 730);
    EXPECT_EQ(ParseHundredths("15"), 1500);
    for (const char* bad : {"", ".5", "5.", "1e3", "-1.00", "1.234", "1,00", " 1.00"})
        EXPECT_THROW(ParseHundredths(bad), std::invalid_argument) << bad;
}

// ---- the report on a database -------------------------------------------------

class ServerRevenueReport : public ::testing::Test {
protected:
    void SetUp() override {
        store = test::MemoryStore(false);
        store->InsertCompany({"01", "EMPRESA UM LTDA", "2024-03-15"});
        store->InsertCompany({"02", "EMPRESA DOIS LTDA"});
        store->InsertTable({"01", "00001", "ANEXO I", "I"});
        store->InsertTable({"01", "00002", "SEM ANEXO"});
        store->InsertTable({"02", "00001", "ANEXO III", "III"});
        Put("01", "00001", YM(2024, 3), 1000000);
        Put("01", "00001", YM(2024, 4), 4000000);
        Put("02", "00001", YM(2023, 6), 9000000);
        Put("02", "00001", YM(2024, 1), 1000000);
    }
    void Put(const std::string& company, const std::string& table, YearMonth m, Cents revenue) {
        MonthRow row = test::Month(m, "C", FromCents(revenue), 0, FromCents(revenue), 0, "", company, table);
        store->InsertMonth(row);
    }
    std::unique_ptr<SqliteStore> store;
};

TEST_F(ServerRevenueReport, TheMonthsOfTheRangeWithTheCompanysStartAndTheTablesAnnex) {
    auto rows = BuildRevenueReport(*store, "01", "00001", YM(2024, 2), YM(2024, 5));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].rule, Rbt12Rule::BeforeActivity);
    EXPECT_EQ(rows[1].rule, Rbt12Rule::FirstMonth);
    EXPECT_EQ(rows[1].rbt12, 12000000);
    EXPECT_EQ(rows[1].tax, 40000);  // 10,000.00 at 4 %
    EXPECT_EQ(rows[2].rule, Rbt12Rule::Average);
    EXPECT_EQ(rows[3].rbt12, 30000000);
    EXPECT_EQ(rows[3].revenue, std::nullopt);  // May not stored
    EXPECT_EQ(rows[3].tax, std::nullopt);
    EXPECT_EQ(rows[3].rate->bracket, 2);
}

TEST_F(ServerRevenueReport, MonthsOfTheYearBeforeCountAndTheMissingAreListed) {
    auto rows = BuildRevenueReport(*store, "02", "00001", YM(2024, 1), YM(2024, 1));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rule, Rbt12Rule::Twelve);
    EXPECT_EQ(rows[0].rbt12, 9000000);
    EXPECT_EQ(rows[0].missing.size(), 11u);
    EXPECT_EQ(rows[0].missing.front(), YM(2023, 1));
    EXPECT_EQ(rows[0].rate->nominal, 600);  // Annex III, bracket 1
    EXPECT_EQ(rows[0].tax, 60000);
}

TEST_F(ServerRevenueReport, Refusals) {
    struct Case {
        const char* name;
        std::string company, table;
        YearMonth from, to;
        const char* message;
    };
    const Case cases[] = {
        {"unknown company", "09", "00001", YM(2024, 1), YM(2024, 12), "Empresa \"09\" não cadastrada."},
        {"unknown table", "01", "00009", YM(2024, 1), YM(2024, 12),
         "Tabela do Simples Nacional \"00009\" não cadastrada para a empresa \"01\"."},
        {"table without annex", "01", "00002", YM(2024, 1), YM(2024, 12),
         "A tabela do Simples Nacional \"00002\" da empresa \"01\" não tem o anexo informado (I a V): informe o "
         "anexo da tabela para emitir o relatório."},
        {"range backwards", "01", "00001", YM(2024, 12), YM(2024, 1),
         "Período inválido: o mês inicial 12/2024 é posterior ao mês final 01/2024."},
        {"range too long", "01", "00001", YM(2014, 1), YM(2024, 1),
         "Período de 01/2014 a 01/2024 longo demais: o relatório abrange no máximo 120 meses."},
        {"before the first rate table", "01", "00001", YM(2017, 12), YM(2018, 1),
         "Não há tabela de alíquotas do Simples Nacional para 12/2017: a primeira vale desde 01/2018."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            BuildRevenueReport(*store, c.company, c.table, c.from, c.to);
            ADD_FAILURE() << "accepted";
        } catch (const Refusal& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(BuildRevenueReport(*store, "01", "00001", YM(2018, 2), YM(2028, 1)).size(), 120u);
}

TEST_F(ServerRevenueReport, AnswersOverJsonRpcInItsLayout) {
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    rpc::Dispatcher dispatcher(modules, *store);
    nlohmann::json req = {{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "HLV30512.rdmReceitaBruta.GetRelatorioRBT12"},
                          {"params", {"01", "00001", "2024-03-01", "2024-04-30"}}};
    auto line = dispatcher.HandleLine(req.dump(), rpc::CallContext{1, "127.0.0.1:1"});
    ASSERT_TRUE(line);
    nlohmann::json r = nlohmann::json::parse(*line);
    ASSERT_TRUE(r.at("result").at("ok").get<bool>()) << *line;
    const auto& data = r.at("result").at("data");
    std::vector<std::string> names;
    for (const auto& c : data.at("columns")) names.push_back(c.at("name").get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"DTREFRECEITABR", "VRRECEITABR", "IDREGRARBT12", "QTMESESRBT12",
                                               "VRRBT12", "DSMESESFALTANTES", "CDANEXOSN", "NRFAIXA",
                                               "PCALIQNOMINAL", "VRPARCELADEDUZIR", "PCALIQEFETIVA", "VRIMPOSTO",
                                               "IDACIMATETO", "DTVIGENCIATAB", "DSREFLEGAL"}));
    ASSERT_EQ(data.at("rows").size(), 2u);
    const auto& april = data.at("rows")[1];
    EXPECT_EQ(april[0], "2024-04-01");
    EXPECT_EQ(april[1], 40000.0);
    EXPECT_EQ(april[2], "M");
    EXPECT_EQ(april[3], 1);
    EXPECT_EQ(april[4], 120000.0);
    EXPECT_TRUE(april[5].is_null());
    EXPECT_EQ(april[6], "I");
    EXPECT_EQ(april[7], 1);
    EXPECT_EQ(april[8], 4.0);
    EXPECT_EQ(april[10], 4.0);
    EXPECT_EQ(april[11], 1600.0);
    EXPECT_EQ(april[12], "N");
    EXPECT_EQ(april[13], "2018-01-01");

    req["params"] = {"01", "00002", "2024-01-01", "2024-12-01"};
    nlohmann::json refused = nlohmann::json::parse(*dispatcher.HandleLine(req.dump(), rpc::CallContext{1, "x"}));
    EXPECT_FALSE(refused.at("result").at("ok").get<bool>());
}

}  // namespace
}  // namespace hlv::server
