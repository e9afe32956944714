// SetReceitaBruta: what a change packet of months may do, every refusal with
// nothing of the packet stored, and no lost update between two users.

#include <gtest/gtest.h>

#include <functional>

#include "ServerTestSupport.h"
#include "server/logic/MonthChanges.h"
#include "server/logic/Refusal.h"

namespace hlv::server {
namespace {

using test::Month;
using test::MonthPacketRow;
using test::YM;

// The months stored before each test.
struct Stored {
    MonthRow jan = Month(YM(2024, 1), "C", 1000, 200, 800, 0);
    MonthRow feb = Month(YM(2024, 2), "C", 100, 300, 0, 200, "M");
    MonthRow mar = Month(YM(2024, 3), "B", 500, 0, 300, 0);
    MonthRow apr = Month(YM(2024, 4), "P", 0, 0, 0, 0, "M");
};

class ServerMonthChanges : public ::testing::Test {
protected:
    void SetUp() override {
        store = test::MemoryStore();
        for (const MonthRow& m : {jan, feb, mar, apr}) store->InsertMonth(m);
    }

    std::vector<MonthRow> All() { return store->ListMonths("01", "00001", kFirstMonth, kLastMonth); }

    // Applies as the module does: one transaction.
    void Apply(const ChangePacket& d) {
        store->Transaction(TxKind::Write, [&] { ApplyMonthChanges(*store, d); });
    }

    std::unique_ptr<SqliteStore> store;
    Stored stored;
    MonthRow jan = stored.jan;
    MonthRow feb = stored.feb;
    MonthRow mar = stored.mar;
    MonthRow apr = stored.apr;
};

TEST_F(ServerMonthChanges, InsertsModifiesAndDeletesInOnePacket) {
    ChangePacket d = test::MonthDelta();
    MonthRow may = Month(YM(2024, 5), "P", 0, 0, 0, 0, "M");
    MonthRow jun = Month(YM(2024, 6), "C", 10.5, 0, 10.5, 0, "M");
    d.inserted = {MonthPacketRow(may), MonthPacketRow(jun)};
    MonthRow feb2 = feb;
    feb2.compose = ToCents(900);
    feb2.revenue = ToCents(600);
    feb2.negative = 0;
    d.modified = {{MonthPacketRow(feb), MonthPacketRow(feb2)}};
    d.deleted = {MonthPacketRow(apr)};
    Apply(d);
    EXPECT_EQ(All(), (std::vector<MonthRow>{jan, feb2, mar, may, jun}));
}

TEST_F(ServerMonthChanges, DeleteAndInsertOfTheSameMonthInOnePacket) {
    ChangePacket d = test::MonthDelta();
    MonthRow apr2 = Month(YM(2024, 4), "C", 70, 0, 70, 0, "M");
    d.deleted = {MonthPacketRow(apr)};
    d.inserted = {MonthPacketRow(apr2)};
    Apply(d);
    EXPECT_EQ(store->FindMonth("01", "00001", YM(2024, 4)), apr2);
}

TEST_F(ServerMonthChanges, OriginalRowsWithFloatingNoiseStillMatch) {
    // A client that summed its amounts in doubles sends back 0.30000000000000004.
    ChangePacket d = test::MonthDelta();
    PacketRow old = MonthPacketRow(jan);
    old[2] = Value(799.9999999999999);  // VRRECEITABR
    old[4] = Value(0.1 + 0.2 + 999.7);  // VRSALDOCOMPOE
    MonthRow jan2 = jan;
    jan2.deduct = ToCents(250);
    jan2.revenue = ToCents(750);
    jan2.manual = "M";
    d.modified = {{old, MonthPacketRow(jan2)}};
    Apply(d);
    EXPECT_EQ(store->FindMonth("01", "00001", YM(2024, 1)), jan2);
}

TEST_F(ServerMonthChanges, EmptyIdInfManualAndNullAreTheSame) {
    ChangePacket d = test::MonthDelta();
    PacketRow old = MonthPacketRow(jan);
    old[7] = Value("");  // the client may hold "" where the server sent null
    PacketRow now = old;
    now[7] = Value("M");
    d.modified = {{old, now}};
    Apply(d);
    EXPECT_EQ(store->FindMonth("01", "00001", YM(2024, 1))->manual, "M");
}

struct RefusalCase {
    const char* name;
    // Adds the faulty change to a packet that already deletes January.
    std::function<void(ChangePacket&, const Stored&)> fault;
    std::vector<std::string> says;  // parts of the message
};

// Parameters print as their case name.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ServerMonthRefusals : public ServerMonthChanges, public ::testing::WithParamInterface<RefusalCase> {};

PacketRow With(PacketRow row, std::size_t col, Value v) {
    row[col] = std::move(v);
    return row;
}

// Columns of cdsReceitaBruta.
enum Col { kDate = 0, kStatus, kRevenue, kCompany, kCompose, kDeduct, kNegative, kManual, kTable };

PacketRow NewMonth(int month) { return MonthPacketRow(Month(YM(2024, month), "P", 0, 0, 0, 0, "M")); }

TEST_P(ServerMonthRefusals, RefusesWithTheMonthAndStoresNothing) {
    const RefusalCase& c = GetParam();
    auto before = All();
    ChangePacket d = test::MonthDelta();
    d.deleted = {MonthPacketRow(jan)};   // a valid change that must not survive
    d.inserted = {NewMonth(11)};        // another one
    c.fault(d, stored);
    try {
        Apply(d);
        FAIL() << "accepted";
    } catch (const Refusal& r) {
        for (const auto& part : c.says) EXPECT_NE(std::string(r.what()).find(part), std::string::npos) << r.what();
    }
    EXPECT_EQ(All(), before);
}

const RefusalCase kRefusals[] = {
    {"NotTheFirstDayOfAMonth",
     [](ChangePacket& d, const Stored&) {
         d.inserted.push_back(With(NewMonth(5), kDate, Value(TDateTime::Encode(2024, 5, 15))));
     },
     {"15/05/2024", "primeiro dia"}},
    {"MidnightMissing",
     [](ChangePacket& d, const Stored&) {
         d.inserted.push_back(With(NewMonth(5), kDate, Value(TDateTime::Encode(2024, 5, 1, 10, 0, 0))));
     },
     {"01/05/2024", "primeiro dia"}},
    {"NoMonth",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kDate, Value())); },
     {"Mês deve ser informado."}},
    {"MonthExists",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(NewMonth(2)); },
     {"02/2024", "já está cadastrado"}},
    {"NegativeCompose",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kCompose, Value(-0.01))); },
     {"05/2024", "Compõe Receita (+)", "maior ou igual a zero"}},
    {"NegativeDeduct",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kDeduct, Value(-5.0))); },
     {"05/2024", "Deduz Receita (-)"}},
    {"NegativeRevenue",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kRevenue, Value(-1.0))); },
     {"05/2024", "Total"}},
    {"NegativeBalance",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kNegative, Value(-1.0))); },
     {"05/2024", "Saldo Negativo"}},
    {"UnknownCompany",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kCompany, Value("09"))); },
     {"05/2024", "empresa \"09\" não cadastrada"}},
    {"UnknownTableOfTheCompany",
     [](ChangePacket& d, const Stored&) {
         PacketRow r = With(NewMonth(5), kCompany, Value("02"));
         d.inserted.push_back(With(r, kTable, Value("00002")));  // 00002 is a table of company 01 only
     },
     {"05/2024", "\"00002\"", "empresa \"02\""}},
    {"InsertedBlocked",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kStatus, Value("B"))); },
     {"05/2024", "status \"B\""}},
    {"UnknownStatus",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kStatus, Value("X"))); },
     {"05/2024", "status \"X\""}},
    {"TextTooLong",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kManual, Value("MM"))); },
     {"05/2024", "IDINFMANUAL"}},
    {"AmountNotANumber",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kCompose, Value("10"))); },
     {"VRSALDOCOMPOE"}},
    {"ModifyBlocked",
     [](ChangePacket& d, const Stored& t) {
                  d.modified.push_back({MonthPacketRow(t.mar), With(MonthPacketRow(t.mar), kCompose, Value(1.0))});
     },
     {"03/2024", "bloqueado", "alterado"}},
    {"DeleteBlocked",
     [](ChangePacket& d, const Stored& t) {
         d.deleted.push_back(MonthPacketRow(t.mar));
     },
     {"03/2024", "bloqueado", "excluído"}},
    {"ModifyWhoseAmountChangedSinceLoaded",
     [](ChangePacket& d, const Stored& t) {
         PacketRow stale = With(MonthPacketRow(t.feb), kCompose, Value(99.0));
         d.modified.push_back({stale, With(stale, kCompose, Value(150.0))});
     },
     {"02/2024", "alterado por outro usuário"}},
    {"ModifyWhoseStatusChangedSinceLoaded",
     [](ChangePacket& d, const Stored& t) {
         PacketRow stale = With(MonthPacketRow(t.feb), kStatus, Value("P"));
         d.modified.push_back({stale, With(stale, kCompose, Value(150.0))});
     },
     {"02/2024", "alterado por outro usuário"}},
    {"ModifyWhoseManualMarkChangedSinceLoaded",
     [](ChangePacket& d, const Stored& t) {
         PacketRow stale = With(MonthPacketRow(t.feb), kManual, Value());
         d.modified.push_back({stale, With(stale, kCompose, Value(150.0))});
     },
     {"02/2024", "alterado por outro usuário"}},
    {"DeleteWhoseRowChangedSinceLoaded",
     [](ChangePacket& d, const Stored& t) {
         d.deleted.push_back(With(MonthPacketRow(t.feb), kNegative, Value(0.0)));
     },
     {"02/2024", "alterado por outro usuário"}},
    {"ModifyOfAMonthDeletedSinceLoaded",
     [](ChangePacket& d, const Stored&) {
         PacketRow gone = MonthPacketRow(Month(YM(2024, 7), "C", 1, 0, 1, 0));
         d.modified.push_back({gone, With(gone, kCompose, Value(2.0))});
     },
     {"07/2024", "excluído por outro usuário"}},
    {"DeleteOfAMonthDeletedSinceLoaded",
     [](ChangePacket& d, const Stored&) {
         d.deleted.push_back(MonthPacketRow(Month(YM(2024, 7), "C", 1, 0, 1, 0)));
     },
     {"07/2024", "excluído por outro usuário"}},
    {"ModifyChangingTheMonth",
     [](ChangePacket& d, const Stored& t) {
         PacketRow old = MonthPacketRow(t.feb);
         d.modified.push_back({old, With(old, kDate, Value(TDateTime::Encode(2024, 8, 1)))});
     },
     {"02/2024", "não pode ter a empresa, a tabela ou o mês alterados"}},
    {"ModifyToANegativeAmount",
     [](ChangePacket& d, const Stored& t) {
         PacketRow old = MonthPacketRow(t.feb);
         d.modified.push_back({old, With(old, kDeduct, Value(-3.0))});
     },
     {"02/2024", "Deduz Receita (-)"}},
    {"ModifyToBlocked",
     [](ChangePacket& d, const Stored& t) {
         PacketRow old = MonthPacketRow(t.feb);
         d.modified.push_back({old, With(old, kStatus, Value("B"))});
     },
     {"02/2024", "status \"B\""}},
    {"ControlCharacterInTheMark",
     [](ChangePacket& d, const Stored&) {
         d.inserted.push_back(With(NewMonth(5), kManual, Value(std::string(1, '\0'))));
     },
     {"05/2024", "IDINFMANUAL", "caractere de controle"}},
    {"NulInAModifiedMark",
     [](ChangePacket& d, const Stored& t) {
         PacketRow old = MonthPacketRow(t.feb);
         d.modified.push_back({old, With(With(old, kCompose, Value(150.0)), kManual, Value(std::string("\0", 1)))});
     },
     {"02/2024", "IDINFMANUAL", "caractere de controle"}},
    {"AmountBeyondTheLimit",
     [](ChangePacket& d, const Stored&) { d.inserted.push_back(With(NewMonth(5), kCompose, Value(1e13 + 1))); },
     {"05/2024", "Compõe Receita (+)", "passa do limite de 10.000.000.000.000,00"}},
    {"InsertedCalculatedWithoutTheManualMark",
     [](ChangePacket& d, const Stored&) {
         // What only the calculation writes: status "C" from the notes, no mark.
         PacketRow r = MonthPacketRow(Month(YM(2024, 5), "C", 100, 0, 100, 0));
         d.inserted.push_back(r);
     },
     {"05/2024", "status \"C\"", "sem a marca"}},
    {"ModifiedToCalculatedWithoutTheManualMark",
     [](ChangePacket& d, const Stored& t) {
         PacketRow old = MonthPacketRow(t.apr);
         d.modified.push_back({old, MonthPacketRow(Month(YM(2024, 4), "C", 10, 0, 10, 0))});
     },
     {"04/2024", "sem a marca"}},
    {"InsertedTotalTheAmountsDoNotGive",
     [](ChangePacket& d, const Stored&) {
         d.inserted.push_back(MonthPacketRow(Month(YM(2024, 5), "C", 100, 0, 9999, 0, "M")));
     },
     {"05/2024", "não conferem", "Total 100,00 e Saldo Negativo 0,00"}},
    {"InsertedBalanceTheAmountsDoNotGive",
     [](ChangePacket& d, const Stored&) {
         d.inserted.push_back(MonthPacketRow(Month(YM(2024, 5), "C", 100, 300, 0, 0, "M")));
     },
     {"05/2024", "não conferem", "Saldo Negativo 200,00"}},
    {"ModifiedAmountsWithTheOldTotal",
     [](ChangePacket& d, const Stored& t) {
         PacketRow old = MonthPacketRow(t.feb);
         d.modified.push_back({old, With(With(old, kCompose, Value(900.0)), kManual, Value("M"))});
     },
     {"02/2024", "não conferem", "Total 600,00"}},
    {"InsertedIgnoringTheCarriedBalance",
     [](ChangePacket& d, const Stored&) {
         // May, inserted first, leaves 120; June was worked out as if nothing were carried.
         d.inserted.push_back(MonthPacketRow(Month(YM(2024, 5), "C", 0, 120, 0, 120, "M")));
         d.inserted.push_back(MonthPacketRow(Month(YM(2024, 6), "C", 100, 0, 100, 0, "M")));
     },
     {"06/2024", "não conferem", "(120,00)", "Total 0,00 e Saldo Negativo 20,00"}},
    {"MissingColumn",
     [](ChangePacket& d, const Stored&) {
         d.columns.pop_back();  // CDSIMPLESNACIONAL
         for (auto& r : d.inserted) r.pop_back();
         for (auto& r : d.deleted) r.pop_back();
     },
     {"falta a coluna CDSIMPLESNACIONAL"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServerMonthRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ServerMonthChanges, SecondOfTwoUsersWhoLoadedTheSameMonthIsRefused) {
    PacketRow loadedByBoth = MonthPacketRow(feb);
    ChangePacket first = test::MonthDelta();
    first.modified = {{loadedByBoth, With(With(With(loadedByBoth, kCompose, Value(700.0)), kRevenue, Value(400.0)),
                                          kNegative, Value(0.0))}};
    Apply(first);

    ChangePacket second = test::MonthDelta();
    second.modified = {{loadedByBoth, With(With(With(loadedByBoth, kDeduct, Value(50.0)), kRevenue, Value(50.0)),
                                           kNegative, Value(0.0))}};
    try {
        Apply(second);
        FAIL() << "lost update accepted";
    } catch (const Refusal& r) {
        EXPECT_NE(std::string(r.what()).find("O mês 02/2024 foi alterado por outro usuário"), std::string::npos);
    }
    auto now = store->FindMonth("01", "00001", YM(2024, 2));
    EXPECT_EQ(now->compose, ToCents(700));
    EXPECT_EQ(now->deduct, ToCents(300));
}

// What the screen sends after the user typed amounts: the total and the
// balance worked out with the balance carried from the month before, status
// "C" and the manual mark (a new month with nothing at all stays "P").
TEST_F(ServerMonthChanges, MonthsAsTheScreenWorksThemOutAreAccepted) {
    ChangePacket d = test::MonthDelta();
    MonthRow may = Month(YM(2024, 5), "C", 0, 120, 0, 120, "M");     // leaves 120
    MonthRow jun = Month(YM(2024, 6), "C", 100, 0, 0, 20, "M");      // 100 - 120
    MonthRow jul = Month(YM(2024, 7), "C", 0, 0, 0, 20, "M");        // carries the 20 on
    MonthRow aug = Month(YM(2024, 8), "C", 50.5, 0.25, 30.25, 0, "M");  // 50.50 - (0.25 + 20)
    MonthRow sep = Month(YM(2024, 9), "P", 0, 0, 0, 0, "M");
    d.inserted = {MonthPacketRow(may), MonthPacketRow(jun), MonthPacketRow(jul), MonthPacketRow(aug),
                  MonthPacketRow(sep)};
    // January edited: the amounts typed again, the total worked out again, marked.
    MonthRow jan2 = Month(YM(2024, 1), "C", 1000, 1250, 0, 250, "M");
    d.modified = {{MonthPacketRow(jan), MonthPacketRow(jan2)}};
    Apply(d);
    EXPECT_EQ(All(), (std::vector<MonthRow>{jan2, feb, mar, apr, may, jun, jul, aug, sep}));
}

TEST_F(ServerMonthChanges, TotalsSummedInDoublesStillMatch) {
    // 0.3 - 0.1 in doubles is 0.19999999999999998: the cents are what count.
    ChangePacket d = test::MonthDelta();
    PacketRow row = MonthPacketRow(Month(YM(2024, 5), "C", 0.3, 0.1, 0, 0, "M"));
    row[kRevenue] = Value(0.3 - 0.1);
    d.inserted = {row};
    Apply(d);
    EXPECT_EQ(store->FindMonth("01", "00001", YM(2024, 5))->revenue, 20);
}

TEST_F(ServerMonthChanges, HalvesOfTypedAmountsGoAwayFromZero) {
    ChangePacket d = test::MonthDelta();
    PacketRow row = MonthPacketRow(Month(YM(2024, 5), "C", 0, 0, 0, 0, "M"));
    row[kCompose] = Value(1.005);
    row[kDeduct] = Value(0.285);
    row[kRevenue] = Value(0.72);  // 1.01 - 0.29
    d.inserted = {row};
    Apply(d);
    auto may = store->FindMonth("01", "00001", YM(2024, 5));
    EXPECT_EQ(may->compose, 101);
    EXPECT_EQ(may->deduct, 29);
}

TEST_F(ServerMonthChanges, EmptyPacketChangesNothing) {
    auto before = All();
    Apply(ChangePacket{});
    EXPECT_EQ(All(), before);
}

}  // namespace
}  // namespace hlv::server
