// Fixtures: the form of every entry, a bad fixture refused whole with the
// entry named, and the demonstration data.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ServerTestSupport.h"
#include "server/fixture/Demo.h"
#include "server/fixture/Fixture.h"
#include "server/logic/Queries.h"

namespace hlv::server {
namespace {

using nlohmann::json;

json GoodFixture() {
    return json::parse(R"({
      "companies": [{"CDEMPRESA": "01", "NMEMPRESA": "MERCADO SÃO JOÃO LTDA"}],
      "tables": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "NMSIMPLESNACIONAL": "ANEXO I - COMÉRCIO"}],
      "operationTypes": [{"CDTIPOOPER": "01", "NMTIPOOPER": "VENDA DE MERCADORIAS", "IDENTRSAIDOP": "S"},
                         {"CDTIPOOPER": "07", "NMTIPOOPER": "DEVOLUÇÃO DE VENDA", "IDENTRSAIDOP": "E"}],
      "classifications": [{"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "01", "IDTIPOOPERREC": "C"},
                          {"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "07", "IDTIPOOPERREC": "D"}],
      "months": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "DTREFRECEITABR": "2024-01-01",
                  "IDSTATUSMES": "C", "VRSALDOCOMPOE": 1500.5, "VRSALDODEDUZ": 0, "VRRECEITABR": 1500.5,
                  "VRSALDONEGMES": 0, "IDINFMANUAL": "M"}],
      "notes": [{"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "1", "DTLANCTONF": "2024-02-05",
                 "CDTIPOOPER": "01", "VRTOTALNF": 100.25},
                {"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "2", "DTLANCTONF": "2024-02-06",
                 "CDTIPOOPER": "07", "VRTOTALNF": 10},
                {"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "3", "DTLANCTONF": "2024-02-07",
                 "CDTIPOOPER": "01", "VRTOTALNF": 5}]
    })");
}

TEST(ServerFixture, LoadsEveryArray) {
    auto store = test::MemoryStore(false);
    Fixture f = ParseFixture(GoodFixture());
    store->Transaction(TxKind::Write, [&] { LoadFixture(*store, f); });
    EXPECT_EQ(store->FindCompany("01")->name, "MERCADO SÃO JOÃO LTDA");
    EXPECT_EQ(store->ListClassified("00001", "D").size(), 1u);
    auto m = store->FindMonth("01", "00001", YearMonth{2024, 1});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->compose, 150050);
    EXPECT_EQ(m->manual, "M");
    auto sums = store->SumsFrom("01", "00001", YearMonth{2024, 2});
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].compose, 10525);
    EXPECT_EQ(sums[0].deduct, 1000);
}

TEST(ServerFixture, OptionalMonthFieldsHaveDefaults) {
    json j = GoodFixture();
    j["months"][0] = {{"CDEMPRESA", "01"}, {"CDSIMPLESNACIONAL", "00001"}, {"DTREFRECEITABR", "2024-03-01"}};
    Fixture f = ParseFixture(j);
    EXPECT_EQ(f.months[0].status, "P");
    EXPECT_EQ(f.months[0].compose, 0);
    EXPECT_EQ(f.months[0].manual, "");
}

TEST(ServerFixture, AnnexAndStartOfActivityAreStoredAndOptional) {
    json j = GoodFixture();
    j["companies"].push_back({{"CDEMPRESA", "02"}, {"NMEMPRESA", "NOVA"}, {"DTINICIOATIV", "2024-03-15"}});
    j["tables"][0]["CDANEXOSN"] = "III";
    j["tables"].push_back({{"CDEMPRESA", "02"}, {"CDSIMPLESNACIONAL", "00001"}, {"NMSIMPLESNACIONAL", "SEM ANEXO"}});
    auto store = test::MemoryStore(false);
    Fixture f = ParseFixture(j);
    store->Transaction(TxKind::Write, [&] { LoadFixture(*store, f); });
    EXPECT_EQ(store->FindCompany("01")->activityStart, "");
    EXPECT_EQ(store->FindCompany("02")->activityStart, "2024-03-15");
    EXPECT_EQ(store->FindTable("01", "00001")->annex, "III");
    EXPECT_EQ(store->FindTable("02", "00001")->annex, "");
    EXPECT_EQ(store->Db().QueryInt("SELECT count(*) FROM TABELASN WHERE CDANEXOSN IS NULL"), 1);
}

struct FormCase {
    const char* name;
    std::function<void(json&)> spoil;
    std::string says;
};

// Parameters print as their case name.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class ServerFixtureForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(ServerFixtureForm, NamesTheEntryAtFault) {
    json j = GoodFixture();
    GetParam().spoil(j);
    try {
        ParseFixture(j);
        FAIL() << "accepted";
    } catch (const FixtureError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    }
}

const FormCase kFormCases[] = {
    {"UnknownArray", [](json& j) { j["clients"] = json::array(); }, "lista desconhecida \"clients\""},
    {"ArrayNotAnArray", [](json& j) { j["notes"] = 3; }, "notes deve ser uma lista"},
    {"EntryNotAnObject", [](json& j) { j["companies"].push_back(5); }, "companies[1]: deve ser um objeto"},
    {"UnknownField", [](json& j) { j["tables"][0]["CDFILIAL"] = "1"; }, "tables[0]: campo desconhecido \"CDFILIAL\""},
    {"MissingField", [](json& j) { j["notes"][2].erase("VRTOTALNF"); }, "notes[2]: falta VRTOTALNF"},
    {"CodeOfTheWrongWidth", [](json& j) { j["companies"][0]["CDEMPRESA"] = "1"; }, "companies[0]: CDEMPRESA \"1\""},
    {"TableCodeWidth", [](json& j) { j["tables"][0]["CDSIMPLESNACIONAL"] = "001"; }, "tables[0]: CDSIMPLESNACIONAL"},
    {"NameTooLong", [](json& j) { j["operationTypes"][1]["NMTIPOOPER"] = std::string(31, 'A'); },
     "operationTypes[1]: NMTIPOOPER"},
    {"EntryExitKind", [](json& j) { j["operationTypes"][0]["IDENTRSAIDOP"] = "X"; },
     "operationTypes[0]: IDENTRSAIDOP \"X\" deve ser um destes: E, S"},
    {"ListKind", [](json& j) { j["classifications"][1]["IDTIPOOPERREC"] = "T"; },
     "classifications[1]: IDTIPOOPERREC"},
    {"NegativeAmount", [](json& j) { j["months"][0]["VRSALDODEDUZ"] = -1; }, "months[0]: VRSALDODEDUZ não pode ser negativo"},
    {"AmountAsText", [](json& j) { j["notes"][0]["VRTOTALNF"] = "100"; }, "notes[0]: VRTOTALNF deve ser um número"},
    {"MonthNotFirstDay", [](json& j) { j["months"][0]["DTREFRECEITABR"] = "2024-01-02"; },
     "months[0]: DTREFRECEITABR deve ser o primeiro dia"},
    {"BadDate", [](json& j) { j["notes"][1]["DTLANCTONF"] = "06/02/2024"; }, "notes[1]: DTLANCTONF"},
    {"ImpossibleDate", [](json& j) { j["notes"][1]["DTLANCTONF"] = "2024-02-30"; }, "notes[1]: DTLANCTONF"},
    {"BadStatus", [](json& j) { j["months"][0]["IDSTATUSMES"] = "X"; }, "months[0]: IDSTATUSMES"},
    {"NotAnObject", [](json& j) { j = json::array(); }, "um único objeto JSON"},
    {"NulInTheManualMark", [](json& j) { j["months"][0]["IDINFMANUAL"] = std::string(1, '\0'); },
     "months[0]: IDINFMANUAL não pode conter caracteres de controle"},
    {"NewlineInAName", [](json& j) { j["companies"][0]["NMEMPRESA"] = "A\nB"; },
     "companies[0]: NMEMPRESA não pode conter caracteres de controle"},
    {"UnknownAnnex", [](json& j) { j["tables"][0]["CDANEXOSN"] = "VI"; },
     "tables[0]: CDANEXOSN \"VI\" deve ser um destes: I, II, III, IV, V"},
    {"StartOfActivityNotADate", [](json& j) { j["companies"][0]["DTINICIOATIV"] = "15/03/2024"; },
     "companies[0]: DTINICIOATIV"},
    {"StartOfActivityWithATime", [](json& j) { j["companies"][0]["DTINICIOATIV"] = "2024-03-15T10:00:00"; },
     "companies[0]: DTINICIOATIV deve ser um dia"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServerFixtureForm, ::testing::ValuesIn(kFormCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ServerFixture, AFileBeyondTheSizeLimitIsRefusedBeforeItIsRead) {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("hlv-fixture-size-" + std::to_string(::getpid()) + ".json")).string();
    std::ofstream(file) << GoodFixture().dump();
    std::size_t size = std::filesystem::file_size(file);
    EXPECT_NO_THROW(ReadFixtureFile(file, size));
    for (const std::string& path : {file, std::string("/dev/zero")}) {  // a device has no size to ask for
        try {
            ReadFixtureFile(path, size - 1);
            FAIL() << "read " << path;
        } catch (const FixtureError& e) {
            EXPECT_NE(std::string(e.what()).find("tem mais de " + std::to_string(size - 1) + " bytes"),
                      std::string::npos)
                << e.what();
        }
    }
    std::filesystem::remove(file);
}

TEST(ServerFixture, NamesCountCharactersNotBytes) {
    std::string name;
    for (int i = 0; i < 40; ++i) name += "Ç";  // 40 characters, 80 bytes
    json j = GoodFixture();
    j["companies"][0]["NMEMPRESA"] = name;
    EXPECT_NO_THROW(ParseFixture(j));
    j["companies"][0]["NMEMPRESA"] = name + "A";
    EXPECT_THROW(ParseFixture(j), FixtureError);
}

struct RefCase {
    const char* name;
    std::function<void(json&)> spoil;
    std::string says;
};

// Parameters print as their case name.
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }

class ServerFixtureReferences : public ::testing::TestWithParam<RefCase> {};

TEST_P(ServerFixtureReferences, RefusesTheWholeFixture) {
    auto store = test::MemoryStore(false);
    json j = GoodFixture();
    GetParam().spoil(j);
    Fixture f = ParseFixture(j);
    try {
        store->Transaction(TxKind::Write, [&] { LoadFixture(*store, f); });
        FAIL() << "accepted";
    } catch (const FixtureError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    }
    EXPECT_TRUE(store->ListCompanies().empty());
    EXPECT_FALSE(store->FindOperType("01"));
    EXPECT_TRUE(store->ListNotes("01", YearMonth{2024, 2}).empty());
}

const RefCase kRefCases[] = {
    {"DuplicateCompany", [](json& j) { j["companies"].push_back(j["companies"][0]); },
     "companies[1]: a empresa \"01\" já existe"},
    {"TableOfAnUnknownCompany", [](json& j) { j["tables"][0]["CDEMPRESA"] = "02"; },
     "tables[0]: a empresa \"02\" não está cadastrada"},
    {"ClassificationOfAnUnknownType", [](json& j) { j["classifications"][0]["CDTIPOOPER"] = "99"; },
     "classifications[0]: o tipo de operação \"99\""},
    {"ClassificationOfAnUnknownTable", [](json& j) { j["classifications"][1]["CDSIMPLESNACIONAL"] = "00009"; },
     "classifications[1]: nenhuma empresa tem a tabela \"00009\""},
    {"TypeInBothLists",
     [](json& j) {
         j["classifications"].push_back({{"CDSIMPLESNACIONAL", "00001"}, {"CDTIPOOPER", "01"}, {"IDTIPOOPERREC", "D"}});
     },
     "classifications[2]: o tipo de operação \"01\" já está classificado"},
    {"MonthOfAnUnknownTable", [](json& j) { j["months"][0]["CDSIMPLESNACIONAL"] = "00002"; }, "months[0]"},
    {"DuplicateMonth", [](json& j) { j["months"].push_back(j["months"][0]); }, "months[1]: o mês 01/2024 já existe"},
    {"NoteOfAnUnknownType", [](json& j) { j["notes"][2]["CDTIPOOPER"] = "55"; },
     "notes[2]: o tipo de operação \"55\" não está cadastrado"},
    {"NoteOfAnUnknownCompany", [](json& j) { j["notes"][1]["CDEMPRESA"] = "08"; }, "notes[1]: a empresa \"08\""},
    {"DuplicateNote", [](json& j) { j["notes"][2]["NRLANCTONF"] = "1"; }, "notes[2]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServerFixtureReferences, ::testing::ValuesIn(kRefCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ServerFixture, ClashWithDataAlreadyStoredIsRefusedWhole) {
    auto store = test::MemoryStore();  // already has company 01 and type 01
    json j = GoodFixture();
    j["companies"][0]["CDEMPRESA"] = "05";
    j["tables"][0]["CDEMPRESA"] = "05";
    Fixture f = ParseFixture(j);
    EXPECT_THROW(store->Transaction(TxKind::Write, [&] { LoadFixture(*store, f); }), FixtureError);
    EXPECT_FALSE(store->FindCompany("05"));
}

std::string Dump(IStore& s) {
    std::string out;
    for (const auto& c : s.ListCompanies()) {
        out += c.code + c.name + "\n";
        for (const auto& t : s.ListTables(c.code)) {
            out += t.code + t.name + "\n";
            for (const auto& m : s.ListMonths(c.code, t.code, kFirstMonth, kLastMonth))
                out += m.month.Key() + m.status + std::to_string(m.revenue) + std::to_string(m.compose) +
                       std::to_string(m.deduct) + std::to_string(m.negative) + m.manual + "\n";
        }
        for (int y = 2024; y <= 2026; ++y)
            for (int mo = 1; mo <= 12; ++mo)
                for (const auto& n : s.ListNotes(c.code, YearMonth{y, mo})) out += n.branch + n.number + ",";
    }
    return out;
}

TEST(ServerDemo, FillsAnEmptyDatabaseOnceAndAlwaysTheSame) {
    auto a = test::MemoryStore(false);
    auto b = test::MemoryStore(false);
    EXPECT_TRUE(InTransaction(*a, TxKind::Write, [&] { return FillDemo(*a); }));
    EXPECT_TRUE(InTransaction(*b, TxKind::Write, [&] { return FillDemo(*b); }));
    std::string dump = Dump(*a);
    EXPECT_EQ(dump, Dump(*b));
    EXPECT_FALSE(InTransaction(*a, TxKind::Write, [&] { return FillDemo(*a); }));
    EXPECT_EQ(Dump(*a), dump);
}

TEST(ServerDemo, HoldsWhatTheScreenNeedsToShow) {
    auto s = test::MemoryStore(false);
    s->Transaction(TxKind::Write, [&] { FillDemo(*s); });
    EXPECT_GE(s->ListCompanies().size(), 3u);
    auto types = s->SearchOperTypes({});
    EXPECT_GE(types.size(), 12u);
    int entries = 0;
    for (const auto& t : types) {
        EXPECT_LE(CharCount(t.name), 30u);
        entries += t.entryExit == "E";
    }
    EXPECT_GT(entries, 0);
    EXPECT_LT(entries, static_cast<int>(types.size()));
    // Tables reachable from a typed two-digit code ("1" -> "00001").
    for (const auto& c : s->ListCompanies()) EXPECT_TRUE(s->FindTable(c.code, "00001")) << c.code;
    // Notes in each of the three years.
    for (int y : {2024, 2025, 2026}) EXPECT_FALSE(s->ListNotes("01", YearMonth{y, 6}).empty()) << y;

    auto months = s->ListMonths("01", "00001", kFirstMonth, kLastMonth);
    EXPECT_EQ(months.size(), 36u);
    int blocked = 0, returnsAboveSales = 0;
    for (const auto& m : months) {
        blocked += m.status == "B";
        returnsAboveSales += m.deduct > m.compose;
    }
    EXPECT_EQ(blocked, 1);
    EXPECT_GE(returnsAboveSales, 1);
    auto typed = s->ListMonths("03", "00002", kFirstMonth, kLastMonth);
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed[0].manual, "M");
    EXPECT_TRUE(s->ListMonths("02", "00001", kFirstMonth, kLastMonth).empty());
    // Every table names its annex; company 01 opened in the demo's first year.
    for (const auto& c : s->ListCompanies())
        for (const auto& t : s->ListTables(c.code)) EXPECT_FALSE(t.annex.empty()) << c.code << "/" << t.code;
    EXPECT_EQ(s->FindCompany("01")->activityStart.substr(0, 7), "2024-01");
}

}  // namespace
}  // namespace hlv::server
