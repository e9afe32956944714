// The NF-e import on a store: the files of tests/server/nfe (their expected
// results are the table below and that folder's README), the amounts split
// by CFOP, idempotence, cancellations, the months left alone, the XML
// safety limits, the CFOP table and branches, and the remote method.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "platform/data/Base64.h"
#include "platform/data/PacketJson.h"
#include "server/fixture/Fixture.h"
#include "server/logic/CalculationService.h"
#include "server/logic/CfopDefaults.h"
#include "server/logic/CfopTable.h"
#include "server/logic/NfeImport.h"
#include "server/access/Rights.h"
#include "server/logic/Refusal.h"
#include "server/nfe/AccessKey.h"
#include "server/nfe/NfeReader.h"
#include "server/rpc/ImportModule.h"
#include "server/rpc/JsonRpc.h"
#include "server/storage/SqliteStore.h"

namespace hlv::server {
namespace {

using nfe::RefusalKind;

const std::filesystem::path kDir = HLV_NFE_DIR;

std::string ReadFile(const std::string& name) {
    std::ifstream in(kDir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ImportFile File(const std::string& name) { return {name, ReadFile(name)}; }

std::unique_ptr<SqliteStore> FixtureStore() {
    auto s = std::make_unique<SqliteStore>(SqliteOptions{":memory:"});
    Fixture f = ReadFixtureFile((kDir / "fixture.json").string());
    InTransaction(*s, TxKind::Write, [&] { LoadFixture(*s, f); });
    return s;
}

// An import by a caller of a server without authentication (every right).
std::vector<ImportOutcome> Import(SqliteStore& s, const std::vector<ImportFile>& files) {
    return ImportNfeFiles(CallEnv{s, Caller{}}, files);
}

std::int64_t Count(SqliteStore& s, const std::string& sql) { return s.Db().QueryInt(sql); }

// The amounts of one imported note by operation type, in cents.
std::map<std::string, Cents> Amounts(SqliteStore& s, const std::string& key) {
    auto st = s.Db().Prepare("SELECT CDTIPOOPER, VRTOTALCENTAVOS FROM NFEVALOR WHERE CHNFE = ?1");
    st.Bind(1, key);
    std::map<std::string, Cents> out;
    while (st.Step()) out[st.Text(0)] = st.Int(1);
    return out;
}

// The per-month sums of every company, month and type, in cents.
std::map<std::string, std::int64_t> AllSums(SqliteStore& s) {
    auto st = s.Db().Prepare("SELECT CDEMPRESA || ' ' || DTMES || ' ' || CDTIPOOPER, VRTOTALCENTAVOS FROM NOTAMES");
    std::map<std::string, std::int64_t> out;
    while (st.Step()) out[st.Text(0)] = st.Int(1);
    return out;
}

ImportOutcome Only(const std::vector<ImportOutcome>& v) {
    EXPECT_EQ(v.size(), 1u);
    return v.front();
}

TEST(NfeAccessKey, CheckDigitByHand) {
    struct Case {
        const char* name;
        std::string first43;
        int digit;
    };
    const Case cases[] = {
        {"only the last digit, weight 2: 11 - 2", std::string(42, '0') + "1", 9},
        {"all ones: sum 229, remainder 9", std::string(43, '1'), 2},
        {"sum 0: 11 gives 0", std::string(43, '0'), 0},
        {"sum 12, remainder 1: 10 gives 0", std::string(42, '0') + "6", 0},
        {"43rd digit from the right has weight 4: 11 - 4", "1" + std::string(42, '0'), 7},
    };
    for (const auto& c : cases) EXPECT_EQ(nfe::AccessKeyCheckDigit(c.first43), c.digit) << c.name;
    // The ninth digit from the right has weight 2 again: 1 * 2 = 2, digit 9.
    EXPECT_EQ(nfe::AccessKeyCheckDigit(std::string(34, '0') + "100000000"), 9);
    EXPECT_FALSE(nfe::AccessKeyCheckDigit("123"));
    EXPECT_FALSE(nfe::AccessKeyCheckDigit(std::string(42, '0') + "x"));
    EXPECT_TRUE(nfe::IsValidAccessKey(std::string(43, '1') + "2"));
    EXPECT_FALSE(nfe::IsValidAccessKey(std::string(43, '1') + "3"));
}

// Every test file and what importing it alone into the fixture gives.
struct FileCase {
    const char* file;
    ImportStatus status;
    std::optional<RefusalKind> refusal;
    const char* company;  // "" when none is found
    const char* messageHas;
};

const FileCase kFileCases[] = {
    {"01-venda.xml", ImportStatus::Imported, {}, "01", "R$ 5.389,60"},
    {"02-varios-cfop.xml", ImportStatus::Imported, {}, "01", "filial 0002, nota 2-88"},
    {"03-devolucao-cliente.xml", ImportStatus::Imported, {}, "01", "R$ 89,90"},
    {"04-devolucao-entrada-propria.xml", ImportStatus::Imported, {}, "02", "02/04/2024"},
    {"05-venda-cancelada.xml", ImportStatus::Imported, {}, "01", "nota 1-1502"},
    {"06-cancelamento.xml", ImportStatus::Cancelled, {}, "", "ainda não foi importada"},
    {"07-denegada.xml", ImportStatus::Refused, RefusalKind::NotAuthorised, "", "situação 302"},
    {"08-sem-protocolo.xml", ImportStatus::Refused, RefusalKind::NotAuthorised, "", "protNFe"},
    {"09-chave-dv-errado.xml", ImportStatus::Refused, RefusalKind::BadAccessKey, "", "dígito verificador"},
    {"10-cnpj-desconhecido.xml", ImportStatus::Refused, RefusalKind::UnknownCompany, "", "99.888.777/0001-00"},
    {"11-cfop-sem-tipo.xml", ImportStatus::Refused, RefusalKind::UnmappedCfop, "", "CFOP 5949"},
    {"12-danificado.xml", ImportStatus::Refused, RefusalKind::Damaged, "", "danificado"},
    {"13-xxe.xml", ImportStatus::Refused, RefusalKind::UnsafeXml, "", "segurança"},
    {"14-entidades.xml", ImportStatus::Refused, RefusalKind::UnsafeXml, "", "segurança"},
    {"15-nao-xml.xml", ImportStatus::Refused, RefusalKind::NotXml, "", "não é XML"},
    {"16-nao-nfe.xml", ImportStatus::Refused, RefusalKind::NotNfe, "", "cteProc"},
    {"17-homologacao.xml", ImportStatus::Refused, RefusalKind::TestEnvironment, "", "homologação"},
};

TEST(NfeImport, EachTestFileAloneGivesItsExpectedResult) {
    for (const auto& c : kFileCases) {
        auto s = FixtureStore();
        const auto before = AllSums(*s);
        const ImportOutcome o = Only(Import(*s, {File(c.file)}));
        EXPECT_EQ(o.status, c.status) << c.file << ": " << o.message;
        EXPECT_EQ(o.refusal, c.refusal) << c.file;
        EXPECT_EQ(o.company, c.company) << c.file;
        EXPECT_NE(o.message.find(c.messageHas), std::string::npos) << c.file << ": " << o.message;
        EXPECT_EQ(o.name, c.file);
        if (c.status == ImportStatus::Refused) {
            // Nothing of a refused file is stored.
            EXPECT_EQ(Count(*s, "SELECT count(*) FROM NFE") + Count(*s, "SELECT count(*) FROM NFECANCELADA"), 0)
                << c.file;
            EXPECT_EQ(AllSums(*s), before) << c.file;
        }
    }
}

TEST(NfeImport, AmountsByOperationTypeAddUpToTheNoteTotal) {
    auto s = FixtureStore();
    // Items 970.00, 515.00 and 315.00 (after discount, freight, insurance and
    // other costs); vNF 1810.00 adds 10.00 of IPI, spread as 5.39, 2.86 and
    // 1.75 (the cent of rounding goes to the largest remainder, the first item).
    const ImportOutcome o = Only(Import(*s, {File("02-varios-cfop.xml")}));
    ASSERT_EQ(o.status, ImportStatus::Imported) << o.message;
    const std::map<std::string, Cents> expected = {{"01", 97539 + 31675}, {"02", 51786}};
    EXPECT_EQ(Amounts(*s, o.key), expected);
    EXPECT_EQ(Count(*s, "SELECT VRTOTALCENTAVOS FROM NFE"), 181000);

    auto read = nfe::ReadNfe(ReadFile("02-varios-cfop.xml"));
    const auto& note = std::get<nfe::NfeNote>(read);
    ASSERT_EQ(note.parts.size(), 3u);
    EXPECT_EQ(note.parts[0].cfop, "5101");
    EXPECT_EQ(note.parts[0].amount, 51786);
    EXPECT_EQ(note.parts[1].cfop, "5102");
    EXPECT_EQ(note.parts[1].amount, 97539);
    EXPECT_EQ(note.parts[2].cfop, "6102");
    EXPECT_EQ(note.parts[2].amount, 31675);
    EXPECT_EQ(note.series, "2");
    EXPECT_EQ(note.number, "88");
    EXPECT_EQ(note.issued, TDateTime::Encode(2024, 3, 12, 14, 40, 10));
}

TEST(NfeImport, AReturnIsTheReceiversEntryCfop) {
    struct Case {
        const char *issuer, *receiver;
    };
    for (auto c : {Case{"5202", "1202"}, Case{"6202", "2202"}, Case{"7201", "3201"}, Case{"1202", "5202"},
                   Case{"2411", "6411"}})
        EXPECT_EQ(ReceiverCfop(c.issuer), c.receiver) << c.issuer;
    auto s = FixtureStore();
    const ImportOutcome o = Only(Import(*s, {File("03-devolucao-cliente.xml")}));
    const std::map<std::string, Cents> expected = {{"07", 8990}};
    EXPECT_EQ(Amounts(*s, o.key), expected);
    EXPECT_EQ(o.month, (YearMonth{2024, 3}));
}

std::vector<ImportFile> AllFiles() {
    std::vector<ImportFile> files;
    for (const auto& c : kFileCases) files.push_back(File(c.file));
    return files;
}

TEST(NfeImport, ABatchStoresItsGoodFilesAndImportingItAgainStoresNothingMore) {
    auto s = FixtureStore();
    auto first = Import(*s, AllFiles());
    ASSERT_EQ(first.size(), std::size(kFileCases));
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].name, kFileCases[i].file);
        EXPECT_EQ(first[i].refusal, kFileCases[i].refusal) << first[i].name << ": " << first[i].message;
    }
    // The sale cancelled in the same batch came in before its cancellation.
    EXPECT_EQ(first[5].status, ImportStatus::Cancelled);
    EXPECT_TRUE(first[5].monthChanged);
    const auto sums = AllSums(*s);
    const auto notes = Count(*s, "SELECT count(*) FROM NFE");
    EXPECT_EQ(notes, 5);

    auto second = Import(*s, AllFiles());
    for (std::size_t i = 0; i < second.size(); ++i) {
        const auto want = kFileCases[i].status == ImportStatus::Imported    ? ImportStatus::AlreadyImported
                          : kFileCases[i].status == ImportStatus::Cancelled ? ImportStatus::AlreadyCancelled
                                                                            : ImportStatus::Refused;
        EXPECT_EQ(second[i].status, want) << second[i].name;
        EXPECT_FALSE(second[i].monthChanged) << second[i].name;
    }
    EXPECT_EQ(AllSums(*s), sums);
    EXPECT_EQ(Count(*s, "SELECT count(*) FROM NFE"), notes);
    // The same file twice in one batch is stored once too.
    auto s2 = FixtureStore();
    auto twice = Import(*s2, {File("01-venda.xml"), File("01-venda.xml")});
    EXPECT_EQ(twice[0].status, ImportStatus::Imported);
    EXPECT_EQ(twice[1].status, ImportStatus::AlreadyImported);
    EXPECT_EQ(Count(*s2, "SELECT count(*) FROM NFEVALOR"), 1);
}

// Everything an import leaves: the notes, their amounts, the cancellations,
// the per-month sums and the audit trail's entries (without their times).
std::string Stored(SqliteStore& s) {
    std::string out;
    for (const char* sql : {"SELECT CHNFE || IDSITUACAO || VRTOTALCENTAVOS FROM NFE ORDER BY 1",
                            "SELECT CHNFE || CDTIPOOPER || VRTOTALCENTAVOS FROM NFEVALOR ORDER BY 1",
                            "SELECT CHNFE FROM NFECANCELADA ORDER BY 1",
                            "SELECT CDEMPRESA || DTMES || CDTIPOOPER || QTNOTAS || ' ' || VRTOTALCENTAVOS FROM NOTAMES "
                            "ORDER BY 1",
                            "SELECT count(*) FROM AUDITORIA"}) {
        auto st = s.Db().Prepare(sql);
        while (st.Step()) out += st.Text(0) + "\n";
        out += "--\n";
    }
    return out;
}

TEST(NfeImport, ABatchReadOnSeveralThreadsGivesEachFileTheOutcomeOfACallOfItsOwnInOrder) {
    // Every test file three times over, in an order that puts refused files
    // between good ones, the cancellation before and after its note, and
    // repeats of a file both close together and far apart: more files than
    // one thread reads.
    std::vector<ImportFile> files;
    const std::size_t n = std::size(kFileCases);
    for (std::size_t round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < n; ++i) files.push_back(File(kFileCases[(i * 7 + round * 5) % n].file));
    for (std::size_t i = 0; i < files.size(); ++i) files[i].name = std::to_string(i) + ":" + files[i].name;

    auto alone = FixtureStore();
    std::vector<ImportOutcome> expected;
    for (const auto& f : files) expected.push_back(Only(Import(*alone, {f})));

    auto batch = FixtureStore();
    const auto got = Import(*batch, files);
    ASSERT_EQ(got.size(), files.size());
    std::set<ImportStatus> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(got[i].name, files[i].name);
        EXPECT_EQ(got[i].status, expected[i].status) << files[i].name << ": " << got[i].message;
        EXPECT_EQ(got[i].message, expected[i].message) << files[i].name;
        EXPECT_EQ(got[i].refusal, expected[i].refusal) << files[i].name;
        EXPECT_EQ(got[i].key, expected[i].key) << files[i].name;
        EXPECT_EQ(got[i].month, expected[i].month) << files[i].name;
        EXPECT_EQ(got[i].monthChanged, expected[i].monthChanged) << files[i].name;
        seen.insert(got[i].status);
    }
    // The order really mixes every outcome.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(Stored(*batch), Stored(*alone));
}

TEST(NfeImport, CallsAtTheSameTimeOnOneDatabaseStoreEachKeyOnce) {
    const auto dir = std::filesystem::temp_directory_path() / ("hlv-nfe-calls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "nfe.db").string();
    {
        SqliteStoreProvider provider(SqliteOptions{path});
        auto s = provider.OpenSession();
        Fixture f = ReadFixtureFile((kDir / "fixture.json").string());
        InTransaction(*s, TxKind::Write, [&] { LoadFixture(*s, f); });
    }
    // Each caller its own connection and every file, starting at another one.
    constexpr std::size_t kCallers = 4;
    const std::size_t n = std::size(kFileCases);
    std::vector<std::vector<ImportOutcome>> outcomes(kCallers);
    {
        SqliteStoreProvider provider(SqliteOptions{path});
        std::vector<std::jthread> callers;
        for (std::size_t c = 0; c < kCallers; ++c)
            callers.emplace_back([&, c, store = provider.OpenSession()] {
                std::vector<ImportFile> files;
                for (std::size_t i = 0; i < n; ++i) files.push_back(File(kFileCases[(i + c * 4) % n].file));
                for (int round = 0; round < 3; ++round) {
                    auto got = ImportNfeFiles(CallEnv{*store, Caller{}}, files);
                    outcomes[c].insert(outcomes[c].end(), got.begin(), got.end());
                }
            });
    }
    std::map<std::string, std::map<ImportStatus, int>> byFile;
    for (const auto& call : outcomes)
        for (const auto& o : call) ++byFile[o.name][o.status];
    for (const auto& c : kFileCases) {
        const auto& counts = byFile[c.file];
        const int all = static_cast<int>(kCallers) * 3;
        if (c.status == ImportStatus::Refused)
            EXPECT_EQ(counts.at(ImportStatus::Refused), all) << c.file;
        else if (c.status == ImportStatus::Cancelled)
            EXPECT_EQ(counts.at(ImportStatus::Cancelled), 1) << c.file;
        else
            EXPECT_EQ(counts.at(ImportStatus::Imported), 1) << c.file;
        EXPECT_EQ(counts.size(), c.status == ImportStatus::Refused ? 1u : 2u) << c.file;
    }
    // The database holds what one call of every file leaves.
    SqliteStore shared(SqliteOptions{path});
    auto alone = FixtureStore();
    Import(*alone, AllFiles());
    EXPECT_EQ(Stored(shared), Stored(*alone));
    std::filesystem::remove_all(dir);
}

TEST(NfeImport, ACancellationAfterTheNoteTakesItsAmountsAway) {
    auto s = FixtureStore();
    const auto before = AllSums(*s);
    const ImportOutcome sale = Only(Import(*s, {File("05-venda-cancelada.xml")}));
    EXPECT_TRUE(sale.monthChanged);
    EXPECT_EQ(AllSums(*s).at("01 2024-03-01 01"), before.at("01 2024-03-01 01") + 120000);
    EXPECT_EQ(s->ListNotes("01", YearMonth{2024, 3}).size(), 2u);

    const ImportOutcome cancel = Only(Import(*s, {File("06-cancelamento.xml")}));
    EXPECT_EQ(cancel.status, ImportStatus::Cancelled);
    EXPECT_EQ(cancel.company, "01");
    EXPECT_EQ(cancel.month, (YearMonth{2024, 3}));
    EXPECT_TRUE(cancel.monthChanged);
    EXPECT_NE(cancel.message.find("retirados"), std::string::npos);
    EXPECT_EQ(AllSums(*s), before);
    EXPECT_EQ(s->ListNotes("01", YearMonth{2024, 3}).size(), 1u);  // the posted note alone
    ASSERT_TRUE(s->FindImportedNote(sale.key));
    EXPECT_TRUE(s->FindImportedNote(sale.key)->cancelled);

    const ImportOutcome again = Only(Import(*s, {File("06-cancelamento.xml")}));
    EXPECT_EQ(again.status, ImportStatus::AlreadyCancelled);
    EXPECT_EQ(AllSums(*s), before);
}

TEST(NfeImport, ACancellationBeforeTheNoteMakesItComeInWithoutAmounts) {
    auto s = FixtureStore();
    const auto before = AllSums(*s);
    EXPECT_EQ(Only(Import(*s, {File("06-cancelamento.xml")})).status, ImportStatus::Cancelled);
    const ImportOutcome sale = Only(Import(*s, {File("05-venda-cancelada.xml")}));
    EXPECT_EQ(sale.status, ImportStatus::Imported);
    EXPECT_FALSE(sale.monthChanged);
    EXPECT_NE(sale.message.find("sem valores"), std::string::npos);
    EXPECT_EQ(AllSums(*s), before);
    EXPECT_EQ(Only(Import(*s, {File("05-venda-cancelada.xml")})).status, ImportStatus::AlreadyImported);
}

TEST(NfeImport, StoredMonthsStayAsTheyWereAndACalculationAgreesWithTheNotesByHand) {
    auto s = FixtureStore();
    const auto stored = s->FindMonth("01", "00001", YearMonth{2024, 3});
    ASSERT_TRUE(stored);
    auto outcomes = Import(*s, AllFiles());
    EXPECT_EQ(s->FindMonth("01", "00001", YearMonth{2024, 3}), stored);
    EXPECT_FALSE(s->FindMonth("02", "00001", YearMonth{2024, 4}));

    // The months whose notes changed: 03/2024 of company 01, 04/2024 of company 02.
    std::set<std::pair<std::string, std::string>> changed;
    for (const auto& o : outcomes)
        if (o.monthChanged) changed.insert({o.company, o.month->Key()});
    const std::set<std::pair<std::string, std::string>> expected = {{"01", "2024-03-01"}, {"02", "2024-04-01"}};
    EXPECT_EQ(changed, expected);

    // The block command's notes query sees the imported notes.
    const auto refs = s->ListNotes("01", YearMonth{2024, 3});
    std::set<std::string> numbers;
    for (const auto& r : refs) numbers.insert(r.branch + "/" + r.number);
    const std::set<std::string> wantNumbers = {"0001/000900", "0001/1501", "0002/88", "0001/7781"};
    EXPECT_EQ(numbers, wantNumbers);

    // By hand: composes 1000.00 (posted) + 5389.60 (sale) + 1292.14 + 517.86
    // (the three CFOPs); the cancelled 1200.00 is gone; deducts 89.90 (return).
    InTransaction(*s, TxKind::Write, [&] { CalculateFrom(*s, "01", "00001", YearMonth{2024, 3}); });
    auto march = s->FindMonth("01", "00001", YearMonth{2024, 3});
    ASSERT_TRUE(march);
    EXPECT_EQ(march->compose, 819960);
    EXPECT_EQ(march->deduct, 8990);
    EXPECT_EQ(march->revenue, 819960 - 8990);
    // Company 02's own entry note: 45.00 deducted, leaving a negative balance.
    InTransaction(*s, TxKind::Write, [&] { CalculateFrom(*s, "02", "00001", YearMonth{2024, 4}); });
    auto april = s->FindMonth("02", "00001", YearMonth{2024, 4});
    ASSERT_TRUE(april);
    EXPECT_EQ(april->deduct, 4500);
    EXPECT_EQ(april->negative, 4500);
}

TEST(NfeImport, EachNoteNeedsTheRightToItsCompanysMonthsAndIsAudited) {
    auto s = FixtureStore();
    s->InsertUser(UserRecord{"maria", "", true});
    s->InsertRight(RightGrant{"maria", Right::Months, "02"});
    const CallEnv maria{*s, Caller{Actor{"maria", "10.0.0.7"}, true}};
    auto out = ImportNfeFiles(maria, {File("01-venda.xml"), File("04-devolucao-entrada-propria.xml")});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].status, ImportStatus::Refused);
    EXPECT_EQ(out[0].refusal, RefusalKind::NoRight);
    EXPECT_EQ(out[0].message, msg::NoRight(Right::Months, "01"));
    EXPECT_EQ(out[1].status, ImportStatus::Imported) << out[1].message;
    EXPECT_EQ(Count(*s, "SELECT count(*) FROM NFE"), 1);

    // The cancellation of company 01's note needs the same right: granted, it goes.
    ASSERT_EQ(Import(*s, {File("05-venda-cancelada.xml")}).front().status, ImportStatus::Imported);
    EXPECT_EQ(ImportNfeFiles(maria, {File("06-cancelamento.xml")}).front().refusal, RefusalKind::NoRight);
    EXPECT_EQ(Count(*s, "SELECT count(*) FROM NFECANCELADA"), 0);
    s->InsertRight(RightGrant{"maria", Right::Months, "01"});
    EXPECT_EQ(ImportNfeFiles(maria, {File("06-cancelamento.xml")}).front().status, ImportStatus::Cancelled);

    AuditFilter all;
    const auto trail = s->ListAudit(all);
    ASSERT_EQ(trail.size(), 3u);
    EXPECT_EQ(trail[0].action, kAuditNfeImported);
    EXPECT_EQ(trail[0].actor.user, "maria");
    EXPECT_EQ(trail[0].company, "02");
    EXPECT_EQ(trail[0].month, (YearMonth{2024, 4}));
    EXPECT_TRUE(trail[0].before.empty());
    const auto after = nlohmann::json::parse(trail[0].after);
    EXPECT_EQ(after["NRLANCTONF"], "412");
    EXPECT_EQ(after["VRTOTALNF"], "45.00");
    EXPECT_EQ(after["VALORES"]["07"], "45.00");
    EXPECT_EQ(trail[1].action, kAuditNfeImported);
    EXPECT_EQ(trail[1].actor.user, "");
    EXPECT_EQ(trail[2].action, kAuditNfeCancelled);
    EXPECT_EQ(nlohmann::json::parse(trail[2].before)["VALORES"]["01"], "1200.00");
    EXPECT_EQ(nlohmann::json::parse(trail[2].after)["IDSITUACAO"], "C");
    EXPECT_TRUE(nlohmann::json::parse(trail[2].after)["VALORES"].empty());
}

TEST(NfeReader, MaliciousOrOversizedXmlIsRefusedSafely) {
    struct Case {
        const char* name;
        std::string bytes;
        RefusalKind kind;
    };
    std::string deep = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    // The external entity file again, in UTF-16: the byte scan does not see
    // the DOCTYPE, the parser's document does.
    std::string utf16 = "\xFF\xFE";
    for (char ch : ReadFile("13-xxe.xml").substr(ReadFile("13-xxe.xml").find('\n') + 1)) {
        utf16 += ch;
        utf16 += '\0';
    }
    const Case cases[] = {
        {"larger than the reader takes", "<a>" + std::string(nfe::kMaxNfeBytes, ' ') + "</a>", RefusalKind::TooLarge},
        {"nesting beyond the parser's depth limit", deep, RefusalKind::Damaged},
        {"DOCTYPE in UTF-16", utf16, RefusalKind::UnsafeXml},
        {"empty file", "", RefusalKind::NotXml},
        {"binary", std::string("\x89PNG\r\n\x1a\n", 8), RefusalKind::NotXml},
        {"layout 3.10",
         std::string("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe versao=\"3.10\" Id=\"NFe1\"/>"
                     "</NFe></nfeProc>"),
         RefusalKind::UnsupportedLayout},
        {"right names in no namespace", "<nfeProc><NFe><infNFe versao=\"4.00\"/></NFe></nfeProc>", RefusalKind::NotNfe},
    };
    for (const auto& c : cases) {
        auto r = nfe::ReadNfe(c.bytes);
        ASSERT_TRUE(std::holds_alternative<nfe::FileRefusal>(r)) << c.name;
        EXPECT_EQ(std::get<nfe::FileRefusal>(r).kind, c.kind) << c.name << ": " << std::get<nfe::FileRefusal>(r).message;
    }
}

TEST(NfeReader, DamagedContentNamesTheFieldAtFault) {
    const std::string good = ReadFile("01-venda.xml");
    struct Case {
        const char* name;
        std::string from, to, messageHas;
    };
    const Case cases[] = {
        {"an amount that is not a number", "<vProd>5000.00</vProd>", "<vProd>5.000,00</vProd>", "vProd"},
        {"item totals not matching ICMSTot", "<vProd>5359.60</vProd>", "<vProd>5359.61</vProd>", "ICMSTot/vProd"},
        {"no date of issue", "<dhEmi>", "<dhEmiX>", "ide/dhEmi"},
        {"impossible date", "2024-03-05T09:15:00-03:00</dhEmi>", "2024-02-30T09:15:00-03:00</dhEmi>", "dhEmi"},
        {"note number not the key's", "<nNF>1501</nNF>", "<nNF>1502</nNF>", "número"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        const auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, c.from.size(), c.to);
        if (c.from == "<dhEmi>") text.replace(text.find("</dhEmi>"), 8, "</dhEmiX>");
        auto r = nfe::ReadNfe(text);
        ASSERT_TRUE(std::holds_alternative<nfe::FileRefusal>(r)) << c.name;
        EXPECT_NE(std::get<nfe::FileRefusal>(r).message.find(c.messageHas), std::string::npos)
            << c.name << ": " << std::get<nfe::FileRefusal>(r).message;
    }
}

TEST(NfeCfopTable, ChangesAreCheckedAndTheDefaultSetKeepsWhatTheUserMapped) {
    auto s = FixtureStore();
    struct Bad {
        const char *company, *cfop, *type, *messageHas;
    };
    for (auto b : {Bad{"09", "5102", "01", "Empresa \"09\""}, Bad{"01", "4102", "01", "CFOP \"4102\""},
                   Bad{"01", "510", "01", "CFOP"}, Bad{"01", "5102", "99", "Tipo de operação \"99\""}}) {
        try {
            SetCfop(*s, b.company, b.cfop, b.type);
            ADD_FAILURE() << b.cfop << " accepted";
        } catch (const Refusal& r) {
            EXPECT_NE(std::string(r.what()).find(b.messageHas), std::string::npos) << r.what();
        }
    }
    SetCfop(*s, "01", "5949", "01");
    EXPECT_EQ(s->FindCfopType("01", "5949"), "01");
    SetCfop(*s, "01", "5949", "02");  // mapped again
    EXPECT_EQ(s->FindCfopType("01", "5949"), "02");
    DeleteCfop(*s, "01", "5949");
    EXPECT_THROW(DeleteCfop(*s, "01", "5949"), Refusal);

    // The fixture has types 01, 02 and 07 only; 1202 was mapped by the user.
    SetCfop(*s, "01", "5101", "01");
    const int added = AddDefaultCfops(*s, "01");
    int expected = 0;
    for (const auto& d : DefaultCfops())
        if ((std::string(d.operType) == "01" || std::string(d.operType) == "02" || std::string(d.operType) == "07") &&
            std::string(d.cfop) != "5101" && std::string(d.cfop) != "5102" && std::string(d.cfop) != "6102" &&
            std::string(d.cfop) != "1202")
            ++expected;
    EXPECT_EQ(added, expected);
    EXPECT_EQ(s->FindCfopType("01", "5101"), "01");  // the user's choice stays
    EXPECT_EQ(s->FindCfopType("01", "2202"), "07");
    EXPECT_FALSE(s->FindCfopType("01", "1102"));  // type 08 is not registered here
    EXPECT_EQ(AddDefaultCfops(*s, "01"), 0);
    EXPECT_THROW(AddDefaultCfops(*s, "09"), Refusal);
}

TEST(NfeCfopTable, BranchesNeedACompanyAndAUniqueCnpj) {
    auto s = FixtureStore();
    AddBranch(*s, {"02", "0002", "22333444000262"});
    EXPECT_EQ(s->FindBranchByCnpj("22333444000262")->branch, "0002");
    for (const Branch& b : {Branch{"09", "0001", "55666777000181"}, Branch{"02", "0003", "22333444000181"},
                            Branch{"02", "0002", "55666777000181"}, Branch{"02", "00003", "55666777000181"},
                            Branch{"02", "0003", "55.666.777/0001-81"}})
        EXPECT_THROW(AddBranch(*s, b), Refusal) << b.branch << " " << b.cnpj;
    EXPECT_EQ(s->ListBranches("02").size(), 2u);
}

TEST(NfeImportMethod, FilesTravelInBase64AndEachGetsARow) {
    auto s = FixtureStore();
    std::vector<RemoteModule> modules{MakeImportModule()};
    rpc::Dispatcher dispatcher(modules, *s);
    ChangePacket files;
    files.columns = {{"NMARQUIVO", TFieldType::ftString, 0}, {"DSCONTEUDO", TFieldType::ftString, 0}};
    files.inserted.push_back({Value("a/01-venda.xml"), Value(EncodeBase64(ReadFile("01-venda.xml")))});
    files.inserted.push_back({Value("b/15-nao-xml.xml"), Value(EncodeBase64(ReadFile("15-nao-xml.xml")))});
    auto call = [&](const ChangePacket& p) {
        nlohmann::json req = {{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", std::string(kImportModule) + ".ImportaNFe"},
                              {"params", nlohmann::json::array({nlohmann::json::parse(EncodeChangePacket(p))})}};
        return nlohmann::json::parse(*dispatcher.HandleLine(req.dump(), {}));
    };
    auto answer = call(files);
    ASSERT_TRUE(answer["result"]["ok"].get<bool>()) << answer.dump();
    DataPacket p = DecodeDataPacket(answer["result"]["data"].dump());
    EXPECT_EQ(p.columns, ImportAnswerColumns());
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0][0].AsString(), "a/01-venda.xml");
    EXPECT_EQ(p.rows[0][1].AsString(), "I");
    EXPECT_EQ(p.rows[0][4].AsString(), "01");
    EXPECT_EQ(p.rows[0][6].AsString(), "S");
    EXPECT_EQ(p.rows[1][1].AsString(), "R");
    EXPECT_EQ(p.rows[1][2].AsString(), "O arquivo não é XML.");
    EXPECT_TRUE(p.rows[1][3].IsNull());

    // Content that is not base64 refuses the whole call, storing nothing more,
    // and names the first such file, wherever it stands among good ones.
    const auto notes = Count(*s, "SELECT count(*) FROM NFE");
    ChangePacket bad = files;
    bad.inserted = {{Value("c.xml"), Value("não é base64!")}};
    ChangePacket mixed = files;
    mixed.inserted.clear();
    for (const char* name : {"02-varios-cfop.xml", "03-devolucao-cliente.xml", "04-devolucao-entrada-propria.xml",
                             "05-venda-cancelada.xml", "06-cancelamento.xml"})
        mixed.inserted.push_back({Value(name), Value(EncodeBase64(ReadFile(name)))});
    for (std::size_t k = 0; k < 20; ++k)
        mixed.inserted.insert(mixed.inserted.begin() + 3,
                              {Value("good-" + std::to_string(k) + ".xml"), Value(EncodeBase64(ReadFile("01-venda.xml")))});
    mixed.inserted.insert(mixed.inserted.begin() + 17, {Value("first-bad.xml"), Value("@@@@")});
    mixed.inserted.insert(mixed.inserted.begin() + 21, {Value("second-bad.xml"), Value("não é base64!")});
    for (const auto& [packet, named] : {std::pair{bad, "\"c.xml\""}, std::pair{mixed, "\"first-bad.xml\""}}) {
        auto refused = call(packet);
        EXPECT_FALSE(refused["result"]["ok"].get<bool>());
        EXPECT_NE(refused["result"]["message"].get<std::string>().find(named), std::string::npos)
            << refused.dump();
        EXPECT_EQ(Count(*s, "SELECT count(*) FROM NFE"), notes);
        EXPECT_EQ(Count(*s, "SELECT count(*) FROM NFECANCELADA"), 0);
    }
}

}  // namespace
}  // namespace hlv::server
