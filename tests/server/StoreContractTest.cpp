// What every store does the same way, run against each store: the registers,
// the months and the notes as the logic above sees them, the transactions,
// and the rules the database itself holds when several sessions write at
// once (no lost update, one row per month, a type in at most one list).

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "PgTestSupport.h"
#include "ServerTestSupport.h"
#include "server/storage/PgStore.h"
#include "server/storage/SqliteStore.h"

namespace hlv::server {
namespace {

namespace fs = std::filesystem;

// One database of a store kind, for one test.
class Backend {
public:
    virtual ~Backend() = default;
    virtual IStoreProvider& Provider() = 0;
};

class SqliteBackend : public Backend {
public:
    SqliteBackend() {
        dir_ = fs::temp_directory_path() /
               ("hlv-contract-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(dir_);
        provider_ = std::make_unique<SqliteStoreProvider>(SqliteOptions{(dir_ / "db").string()});
    }
    ~SqliteBackend() override {
        provider_.reset();
        fs::remove_all(dir_);
    }
    IStoreProvider& Provider() override { return *provider_; }

private:
    fs::path dir_;
    std::unique_ptr<SqliteStoreProvider> provider_;
};

class PgBackend : public Backend {
public:
    PgBackend() : provider_(PgOptions{db_.Target()}) {}
    IStoreProvider& Provider() override { return provider_; }

private:
    test::PgTestDb db_;
    PgStoreProvider provider_;
};

class StoreContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            HLV_SKIP_WITHOUT_POSTGRES();
            backend_ = std::make_unique<PgBackend>();
        } else {
            backend_ = std::make_unique<SqliteBackend>();
        }
        store = backend_->Provider().OpenSession();
        Write([&] { test::SeedRegisters(*store); });
    }
    void Write(const std::function<void()>& f) { store->Transaction(TxKind::Write, f); }
    void Read(const std::function<void()>& f) { store->Transaction(TxKind::Read, f); }
    std::unique_ptr<IStore> Session() { return backend_->Provider().OpenSession(); }

    std::unique_ptr<Backend> backend_;
    std::unique_ptr<IStore> store;
};

TEST_P(StoreContract, RegistersReadBackAsWritten) {
    Write([&] {
        store->InsertCompany({"03", "EMPRESA TRÊS — AÇÃO", "2020-02-03"});
        store->InsertTable({"03", "00009", "ANEXO V", "V"});
    });
    Read([&] {
        EXPECT_EQ(store->FindCompany("03")->name, "EMPRESA TRÊS — AÇÃO");
        EXPECT_EQ(store->FindCompany("03")->activityStart, "2020-02-03");
        EXPECT_EQ(store->FindCompany("01")->activityStart, "");
        EXPECT_FALSE(store->FindCompany("99"));
        auto companies = store->ListCompanies();
        ASSERT_EQ(companies.size(), 3u);
        EXPECT_EQ(companies[0].code, "01");
        EXPECT_EQ(companies[2].code, "03");

        EXPECT_EQ(store->FindTable("03", "00009")->annex, "V");
        EXPECT_EQ(store->FindTable("01", "00001")->annex, "");
        EXPECT_FALSE(store->FindTable("02", "00002"));
        auto tables = store->ListTables("01");
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(tables[1].code, "00002");
        EXPECT_TRUE(store->TableCodeExists("00009"));
        EXPECT_FALSE(store->TableCodeExists("00003"));

        EXPECT_EQ(store->FindOperType("02")->entryExit, "E");
        EXPECT_FALSE(store->FindOperType("09"));
    });
}

TEST_P(StoreContract, ChecksOfTheSchemaRefuseBadRowsFromAnyWriter) {
    const std::function<void(IStore&)> bad[] = {
        [](IStore& s) { s.InsertCompany({"1", "CODIGO CURTO"}); },
        [](IStore& s) { s.InsertCompany({"01", "REPETIDA"}); },
        [](IStore& s) { s.InsertTable({"09", "00001", "EMPRESA AUSENTE"}); },
        [](IStore& s) { s.InsertTable({"01", "00003", "ANEXO", "VI"}); },
        [](IStore& s) { s.InsertOperType({"05", "NOME", "X"}); },
        [](IStore& s) { s.InsertClassification({"00001", "03", "Z"}); },
        [](IStore& s) { s.InsertNote({"01", "0001", "1", TDateTime::FromIso("2024-01-01"), "99", 1.0}); },
    };
    int i = 0;
    for (const auto& f : bad) {
        EXPECT_ANY_THROW(Write([&] { f(*store); })) << "case " << i;
        ++i;
    }
    Read([&] {
        EXPECT_EQ(store->ListCompanies().size(), 2u);
        EXPECT_FALSE(store->FindOperType("05"));
    });
}

TEST_P(StoreContract, SearchOperTypesFiltersByKindCodeAndClassification) {
    struct Case {
        OperTypeFilter filter;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {{"", std::nullopt, std::nullopt}, {"01", "02", "03", "04"}},
        {{"E", std::nullopt, std::nullopt}, {"02", "04"}},
        {{"S", std::string("03"), std::nullopt}, {"03"}},
        {{"E", std::string("03"), std::nullopt}, {}},
        {{"", std::nullopt, std::string("00001")}, {"03", "04"}},
        {{"", std::nullopt, std::string("00001"), "C"}, {"02", "03", "04"}},
        {{"S", std::nullopt, std::string("00001"), "D"}, {"01", "03"}},
        {{"", std::nullopt, std::string("00002")}, {"01", "02", "03", "04"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        Read([&] {
            for (const auto& t : store->SearchOperTypes(c.filter)) got.push_back(t.code);
        });
        EXPECT_EQ(got, c.codes) << "kind '" << c.filter.entryExit << "' code " << c.filter.code.value_or("*")
                                << " excluding " << c.filter.excludeTable.value_or("-") << "/" << c.filter.excludeKinds;
    }
}

TEST_P(StoreContract, ClassificationsListDeleteAndHoldOneListPerType) {
    Write([&] {
        store->InsertClassification({"00001", "04", "D"});
        store->InsertClassification({"00001", "03", "D"});
    });
    Read([&] {
        std::vector<std::string> deduct;
        for (const auto& t : store->ListClassified("00001", "D")) deduct.push_back(t.type.code);
        EXPECT_EQ(deduct, (std::vector<std::string>{"02", "04", "03"}));  // entries, then exits
        ASSERT_EQ(store->ListClassified("00001", "C").size(), 1u);
        EXPECT_EQ(store->FindClassification("00001", "04")->kind, "D");
    });
    // The same type in the other list of the table is refused by the database.
    EXPECT_ANY_THROW(Write([&] { store->InsertClassification({"00001", "04", "C"}); }));
    Write([&] {
        EXPECT_FALSE(store->DeleteClassification({"00001", "04", "C"}));
        EXPECT_TRUE(store->DeleteClassification({"00001", "04", "D"}));
        EXPECT_FALSE(store->DeleteClassification({"00001", "04", "D"}));
    });
    Read([&] { EXPECT_FALSE(store->FindClassification("00001", "04")); });
}

TEST_P(StoreContract, MonthsKeepEveryCentAndAnswerRangesInOrder) {
    const Cents amounts[] = {0, 1, 99, 100, 123456789, kMaxCents / 10, kMaxCents};
    Write([&] {
        int m = 1;
        for (Cents c : amounts) {
            MonthRow row = test::Month(test::YM(2024, m), kStatusCalculated, 0, 0, 0, 0);
            row.revenue = c;
            row.compose = c;
            row.deduct = c / 2;
            row.negative = 3;
            row.manual = m % 2 ? kManualMark : "";  // January marked, February not...
            store->InsertMonth(row);
            ++m;
        }
        store->InsertMonth(test::Month(test::YM(2023, 12), kStatusNew, 1, 2, 3, 4));
        store->InsertMonth(test::Month(test::YM(2024, 1), kStatusNew, 1, 2, 3, 4, "", "01", "00002"));
    });
    Read([&] {
        auto all = store->ListMonths("01", "00001", test::YM(2024, 1), test::YM(2024, 12));
        ASSERT_EQ(all.size(), std::size(amounts));
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].month, test::YM(2024, static_cast<int>(i) + 1));
            EXPECT_EQ(all[i].revenue, amounts[i]);
            EXPECT_EQ(all[i].deduct, amounts[i] / 2);
            EXPECT_EQ(all[i].manual, i % 2 ? "" : kManualMark) << i;
        }
        EXPECT_EQ(store->ListMonths("01", "00001", test::YM(2023, 1), test::YM(2030, 1), 2).size(), 2u);
        EXPECT_EQ(store->ListMonths("01", "00001", test::YM(2023, 1), test::YM(2030, 1)).front().month,
                  test::YM(2023, 12));
        EXPECT_FALSE(store->FindMonth("01", "00001", test::YM(2025, 1)));
        EXPECT_EQ(store->FindMonth("01", "00002", test::YM(2024, 1))->revenue, 300);
    });
    Write([&] {
        MonthRow m = *store->FindMonth("01", "00001", test::YM(2024, 2));
        m.status = kStatusBlocked;
        m.revenue = 4242;
        m.manual = "";
        store->UpdateMonth(m);
        store->DeleteMonth("01", "00001", test::YM(2024, 3));
    });
    Read([&] {
        auto m = store->FindMonth("01", "00001", test::YM(2024, 2));
        EXPECT_EQ(m->status, kStatusBlocked);
        EXPECT_EQ(m->revenue, 4242);
        EXPECT_EQ(m->manual, "");
        EXPECT_FALSE(store->FindMonth("01", "00001", test::YM(2024, 3)));
    });
    // One row per month; an update of a month not stored is a fault of the caller.
    EXPECT_ANY_THROW(Write([&] { store->InsertMonth(test::Month(test::YM(2024, 1), kStatusNew, 0, 0, 0, 0)); }));
    EXPECT_THROW(Write([&] { store->UpdateMonth(test::Month(test::YM(2031, 1), kStatusNew, 0, 0, 0, 0)); }),
                 std::logic_error);
}

// A calculation's months in one call: new rows and replaced ones, every cent
// kept; a month to replace that is not stored, or a new one that is, fails
// the whole transaction and leaves nothing of the call behind.
TEST_P(StoreContract, ManyMonthsAtOnceAsACalculationWritesThem) {
    Write([&] {
        for (int m = 1; m <= 3; ++m) store->InsertMonth(test::Month(test::YM(2024, m), kStatusNew, 10, 1, 9, 0));
        store->InsertMonth(test::Month(test::YM(2024, 1), kStatusNew, 7, 0, 7, 0, "", "01", "00002"));
        store->SaveMonths({}, {});  // nothing to write
    });
    const Cents amounts[] = {0, 1, kMaxCents};
    std::vector<MonthRow> fresh, changed;
    for (int i = 0; i < 3; ++i) {
        MonthRow row = test::Month(test::YM(2024, 4 + i), kStatusCalculated, 0, 0, 0, 0, i == 1 ? kManualMark : "");
        row.compose = row.revenue = amounts[i];
        row.deduct = amounts[i] / 3;
        row.negative = i;
        fresh.push_back(row);
    }
    for (int m : {1, 3}) {
        MonthRow row = test::Month(test::YM(2024, m), kStatusCalculated, 0, 0, 0, 0, m == 1 ? kManualMark : "");
        row.compose = 100 * m + 1;
        row.deduct = 2;
        row.revenue = 100 * m - 1;
        row.negative = kMaxCents;
        changed.push_back(row);
    }
    Write([&] { store->SaveMonths(fresh, changed); });
    auto same = [](const MonthRow& a, const MonthRow& b) {
        return a.company == b.company && a.table == b.table && a.month == b.month && a.status == b.status &&
               a.revenue == b.revenue && a.compose == b.compose && a.deduct == b.deduct && a.negative == b.negative &&
               a.manual == b.manual;
    };
    Read([&] {
        auto all = store->ListMonths("01", "00001", test::YM(2024, 1), test::YM(2024, 12));
        ASSERT_EQ(all.size(), 6u);
        EXPECT_TRUE(same(all[0], changed[0])) << all[0].compose << " " << all[0].manual;
        EXPECT_TRUE(same(all[1], test::Month(test::YM(2024, 2), kStatusNew, 10, 1, 9, 0))) << "left alone";
        EXPECT_TRUE(same(all[2], changed[1]));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(all[3 + i], fresh[static_cast<std::size_t>(i)])) << i;
        EXPECT_EQ(store->FindMonth("01", "00002", test::YM(2024, 1))->compose, 700) << "another table's month";
    });

    struct Bad {
        const char* what;
        std::vector<MonthRow> inserted, updated;
    };
    const Bad bad[] = {
        {"a month to replace is not stored",
         {test::Month(test::YM(2025, 1), kStatusNew, 1, 0, 1, 0)},
         {changed[0], test::Month(test::YM(2031, 1), kStatusNew, 0, 0, 0, 0)}},
        {"a new month is stored already",
         {test::Month(test::YM(2025, 1), kStatusNew, 1, 0, 1, 0), test::Month(test::YM(2024, 2), kStatusNew, 0, 0, 0, 0)},
         {}},
    };
    for (const Bad& b : bad) {
        EXPECT_ANY_THROW(Write([&] {
            MonthRow first = changed[1];
            first.compose = 5;
            store->UpdateMonth(first);
            store->SaveMonths(b.inserted, b.updated);
        })) << b.what;
        Read([&] {
            EXPECT_FALSE(store->FindMonth("01", "00001", test::YM(2025, 1))) << b.what;
            EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 3))->compose, changed[1].compose) << b.what;
            EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 1))->compose, changed[0].compose) << b.what;
        });
    }
}

TEST_P(StoreContract, NotesOfAMonthAndTheirSumsByTheTablesLists) {
    Write([&] {
        test::AddNote(*store, "2024-01-01", "01", 10);
        test::AddNote(*store, "2024-01-31T23:59:59", "01", 1.005);  // the cents round halves away from zero
        test::AddNote(*store, "2024-01-15", "02", 3.5);
        test::AddNote(*store, "2024-01-16", "03", 99);  // unclassified
        test::AddNote(*store, "2024-02-01", "01", 0.285);
        test::AddNote(*store, "2023-12-31T12:00:00", "01", 5);
        test::AddNote(*store, "2024-01-10", "01", 7, "02");
    });
    Read([&] {
        EXPECT_EQ(store->ListNotes("01", test::YM(2024, 1)).size(), 4u);
        EXPECT_EQ(store->ListNotes("01", test::YM(2024, 2)).size(), 1u);
        EXPECT_EQ(store->ListNotes("01", test::YM(2023, 12)).size(), 1u);
        EXPECT_TRUE(store->ListNotes("01", test::YM(2024, 3)).empty());
        auto sums = store->SumsFrom("01", "00001", test::YM(2024, 1));
        ASSERT_EQ(sums.size(), 2u);
        EXPECT_EQ(sums[0], (MonthSums{test::YM(2024, 1), 1101, 350, 3}));
        EXPECT_EQ(sums[1], (MonthSums{test::YM(2024, 2), 29, 0, 1}));
        EXPECT_TRUE(store->SumsFrom("01", "00002", test::YM(2024, 1)).empty());
        EXPECT_EQ(store->SumsFrom("02", "00001", test::YM(2000, 1)).front().compose, 700);
    });
}

TEST_P(StoreContract, AFailedTransactionLeavesNothingAndTheSessionGoesOn) {
    EXPECT_THROW(Write([&] {
                     store->InsertCompany({"05", "NOVA"});
                     test::AddNote(*store, "2024-05-05", "01", 1);
                     throw std::runtime_error("refused");
                 }),
                 std::runtime_error);
    // A statement the database refused also ends the transaction cleanly.
    EXPECT_ANY_THROW(Write([&] {
        store->InsertCompany({"06", "NOVA"});
        store->InsertCompany({"06", "DE NOVO"});
    }));
    EXPECT_THROW(Write([&] { Write([] {}); }), std::logic_error);
    Read([&] {
        EXPECT_FALSE(store->FindCompany("05"));
        EXPECT_FALSE(store->FindCompany("06"));
        EXPECT_TRUE(store->SumsFrom("01", "00001", test::YM(2024, 5)).empty());
    });
    Write([&] { store->InsertCompany({"05", "NOVA"}); });
    Read([&] { EXPECT_TRUE(store->FindCompany("05")); });
}

TEST_P(StoreContract, AReadSeesOneSnapshotWhileAnotherSessionCommits) {
    auto other = Session();
    std::size_t before = 0, after = 0;
    Read([&] {
        before = store->ListCompanies().size();
        other->Transaction(TxKind::Write, [&] { other->InsertCompany({"07", "OUTRA SESSAO"}); });
        after = store->ListCompanies().size();
    });
    EXPECT_EQ(before, after);
    Read([&] { EXPECT_TRUE(store->FindCompany("07")); });
}

// Read, check, then write: the pattern of every change above the store. Two
// sessions doing it at once must never lose one of the changes.
TEST_P(StoreContract, ConcurrentReadModifyWriteLosesNoUpdate) {
    Write([&] { store->InsertMonth(test::Month(test::YM(2024, 1), kStatusNew, 0, 0, 0, 0)); });
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            auto s = Session();
            for (int i = 0; i < kEach; ++i) {
                try {
                    s->Transaction(TxKind::Write, [&] {
                        MonthRow m = *s->FindMonth("01", "00001", test::YM(2024, 1));
                        m.revenue += 1;
                        s->UpdateMonth(m);
                    });
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    Read([&] { EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 1))->revenue, kThreads * kEach); });
}

// Sessions racing to put the same type in a list, and to create the same
// month: the check before the insert holds, so exactly one wins and no one
// sees a database error.
TEST_P(StoreContract, ConcurrentCheckThenInsertKeepsOneRow) {
    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    std::atomic<int> classified{0}, created{0}, failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto s = Session();
            try {
                s->Transaction(TxKind::Write, [&] {
                    if (!s->FindClassification("00001", "03")) {
                        s->InsertClassification({"00001", "03", t % 2 ? "C" : "D"});
                        ++classified;
                    }
                    if (!s->FindMonth("01", "00002", test::YM(2024, 6))) {
                        s->InsertMonth(test::Month(test::YM(2024, 6), kStatusNew, t, 0, 0, 0, "", "01", "00002"));
                        ++created;
                    }
                });
            } catch (const std::exception&) {
                ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    Read([&] {
        EXPECT_TRUE(store->FindClassification("00001", "03"));
        EXPECT_EQ(store->ListMonths("01", "00002", test::YM(2024, 6), test::YM(2024, 6)).size(), 1u);
    });
    // Attempts that ran again count again; what matters is what was committed.
    EXPECT_GE(classified.load(), 1);
    EXPECT_GE(created.load(), 1);
}

TEST_P(StoreContract, BranchesAndTheCfopTableOfACompany) {
    Write([&] {
        store->InsertBranch({"01", "0002", "11222333000181"});
        store->InsertBranch({"01", "0001", "11222333000100"});
        store->SetCfopMapping({"01", "5102", "01"});
        store->SetCfopMapping({"01", "1202", "02"});
        store->SetCfopMapping({"01", "5102", "03"});  // replaces the type
    });
    Read([&] {
        EXPECT_EQ(store->FindBranchByCnpj("11222333000181")->branch, "0002");
        EXPECT_FALSE(store->FindBranchByCnpj("99999999000199"));
        auto branches = store->ListBranches("01");
        ASSERT_EQ(branches.size(), 2u);
        EXPECT_EQ(branches[0].branch, "0001");
        auto map = store->ListCfopMappings("01");
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map[0].cfop, "1202");
        EXPECT_EQ(store->FindCfopType("01", "5102"), "03");
        EXPECT_FALSE(store->FindCfopType("02", "5102"));
    });
    // A CNPJ names one branch; a CFOP is four digits.
    EXPECT_ANY_THROW(Write([&] { store->InsertBranch({"02", "0001", "11222333000181"}); }));
    EXPECT_ANY_THROW(Write([&] { store->SetCfopMapping({"01", "51A2", "01"}); }));
    Write([&] {
        EXPECT_TRUE(store->DeleteCfopMapping("01", "5102"));
        EXPECT_FALSE(store->DeleteCfopMapping("01", "5102"));
    });
}

TEST_P(StoreContract, ImportedNotesJoinTheSumsUntilCancelled) {
    const std::string key(44, '3');
    const std::string other(44, '4');
    Write([&] {
        store->InsertBranch({"01", "0001", "11222333000100"});
        store->InsertImportedNote({key, "01", "0001", "1", "123", TDateTime::FromIso("2024-03-10T08:30:00"), 15000,
                                   false, "135240000000001"},
                                  {{"01", 10000}, {"02", 5000}});
        store->InsertImportedNote({other, "01", "0001", "1", "124", TDateTime::FromIso("2024-03-11"), 700, false, "P"},
                                  {{"01", 700}});
        test::AddNote(*store, "2024-03-01", "01", 1);
    });
    Read([&] {
        auto n = store->FindImportedNote(key);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->date.ToIso(), "2024-03-10T08:30:00");
        EXPECT_EQ(n->total, 15000);
        EXPECT_FALSE(n->cancelled);
        const auto amounts = store->ListNoteAmounts(key);
        ASSERT_EQ(amounts.size(), 2u);
        EXPECT_EQ(amounts[0].operType, "01");
        EXPECT_EQ(amounts[0].amount, 10000);
        EXPECT_EQ(amounts[1].operType, "02");
        EXPECT_EQ(amounts[1].amount, 5000);
        EXPECT_EQ(store->ListNotes("01", test::YM(2024, 3)).size(), 3u);
        EXPECT_EQ(store->SumsFrom("01", "00001", test::YM(2024, 3)),
                  (std::vector<MonthSums>{{test::YM(2024, 3), 10800, 5000, 4}}));
    });
    // A key is kept once.
    EXPECT_ANY_THROW(Write([&] {
        store->InsertImportedNote({key, "01", "0001", "1", "125", TDateTime::FromIso("2024-03-12"), 1, false, "P"}, {});
    }));
    Write([&] {
        store->CancelImportedNote(key);
        store->InsertCancellation({key, TDateTime::FromIso("2024-03-20T10:00:00"), "11222333000100", "P2"});
    });
    Read([&] {
        EXPECT_TRUE(store->FindImportedNote(key)->cancelled);
        EXPECT_TRUE(store->ListNoteAmounts(key).empty());
        EXPECT_EQ(store->FindCancellation(key)->when.ToIso(), "2024-03-20T10:00:00");
        EXPECT_FALSE(store->FindCancellation(other));
        EXPECT_EQ(store->ListNotes("01", test::YM(2024, 3)).size(), 2u);
        EXPECT_EQ(store->SumsFrom("01", "00001", test::YM(2024, 3)),
                  (std::vector<MonthSums>{{test::YM(2024, 3), 800, 0, 2}}));
    });
}

TEST_P(StoreContract, UsersRightsAndAnAppendOnlyAuditTrail) {
    Write([&] {
        store->InsertUser({"ana", "$argon2id$hash-a", true});
        store->InsertUser({"bruno", "", false});
        EXPECT_TRUE(store->InsertRight({"ana", Right::Months, "01"}));
        EXPECT_FALSE(store->InsertRight({"ana", Right::Months, "01"}));
        EXPECT_TRUE(store->InsertRight({"ana", Right::Read, "*"}));
        EXPECT_TRUE(store->InsertRight({"bruno", Right::Read, "*"}));
        store->UpdateUser({"ana", "$argon2id$hash-b", true});
    });
    Read([&] {
        EXPECT_EQ(store->FindUser("ana")->passwordHash, "$argon2id$hash-b");
        EXPECT_FALSE(store->FindUser("bruno")->active);
        EXPECT_FALSE(store->FindUser("carla"));
        ASSERT_EQ(store->ListUsers().size(), 2u);
        EXPECT_TRUE(store->HasRight("ana", Right::Months, "01"));
        EXPECT_FALSE(store->HasRight("ana", Right::Months, "02"));
        EXPECT_TRUE(store->HasRight("ana", Right::Read, "02"));  // "*": every company
        EXPECT_FALSE(store->HasRight("bruno", Right::Read, "01"));  // not active
        EXPECT_EQ(store->ListRights("ana"),
                  (std::vector<RightGrant>{{"ana", Right::Read, "*"}, {"ana", Right::Months, "01"}}));
        EXPECT_EQ(store->ListRights("").size(), 3u);
    });
    Write([&] { EXPECT_TRUE(store->DeleteRight({"ana", Right::Months, "01"})); });
    Read([&] { EXPECT_FALSE(store->HasRight("ana", Right::Months, "01")); });

    Write([&] {
        for (int m = 1; m <= 4; ++m) {
            AuditEntry e;
            e.when = "2024-0" + std::to_string(m) + "-02T10:00:00Z";
            e.actor = Actor{m % 2 ? "ana" : "bruno", "127.0.0.1:5000"};
            e.action = kAuditMonthChanged;
            e.company = "01";
            e.table = "00001";
            e.month = test::YM(2024, m);
            e.before = "{\"status\":\"P\"}";
            store->AppendAudit(e);
        }
    });
    Read([&] {
        auto all = store->ListAudit({});
        ASSERT_EQ(all.size(), 4u);
        EXPECT_LT(all[0].id, all[3].id);
        EXPECT_EQ(all[1].actor.user, "bruno");
        EXPECT_EQ(all[1].month, test::YM(2024, 2));
        EXPECT_EQ(all[1].before, "{\"status\":\"P\"}");
        EXPECT_EQ(all[1].after, "");
        AuditFilter f;
        f.from = test::YM(2024, 2);
        f.user = "ana";
        auto some = store->ListAudit(f);
        ASSERT_EQ(some.size(), 1u);
        EXPECT_EQ(some[0].month, test::YM(2024, 3));
        AuditFilter newest;
        newest.limit = 2;
        auto last = store->ListAudit(newest);
        ASSERT_EQ(last.size(), 2u);
        EXPECT_EQ(last[0].month, test::YM(2024, 3));
        EXPECT_EQ(last[1].month, test::YM(2024, 4));
    });
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& p) { return p.param; });

}  // namespace
}  // namespace hlv::server
