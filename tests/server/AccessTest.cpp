// Logins, rights and the audit trail, through the JSON-RPC dispatcher on a
// real (in-memory) database.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/data/PacketJson.h"
#include "server/access/AuditTrail.h"
#include "server/access/Authenticator.h"
#include "server/access/Password.h"
#include "server/base/Log.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "ServerTestSupport.h"

namespace hlv::server {
namespace {

using nlohmann::json;
using Clock = LoginLimiter::Clock;

// A user with a cheap hash (tests make many) and the given rights.
void AddUser(IStore& s, const std::string& name, const std::string& password,
             const std::vector<std::pair<Right, std::string>>& rights = {}, bool active = true) {
    s.InsertUser(UserRecord{name, HashPassword(password, LowestPasswordCost()), active});
    for (const auto& [right, scope] : rights) s.InsertRight(RightGrant{name, right, scope});
}

class ServerAccess : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink([this](const std::string& line) { log.push_back(line); });
        store = test::MemoryStore();
        store->InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
        store->InsertMonth(test::Month(test::YM(2024, 4), "B", 50, 0, 50, 0));
        store->InsertMonth(test::Month(test::YM(2024, 3), "C", 10, 0, 10, 0, "", "02"));
        AddUser(*store, "maria", "senha-da-maria");
        dispatcher = std::make_unique<rpc::Dispatcher>(modules, *store, auth);
    }
    void TearDown() override { SetLogSink({}); }

    json Send(const std::string& method, json params, rpc::CallContext& on) {
        json req = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}};
        auto r = dispatcher->HandleLine(req.dump(), on);
        EXPECT_TRUE(r);
        return r ? json::parse(*r) : json();
    }
    json Call(const std::string& method, json params) { return Send(method, std::move(params), ctx); }
    json Login(const std::string& user, const std::string& password, rpc::CallContext& on) {
        return Send("system.login", {user, password}, on);
    }
    json Login(const std::string& user, const std::string& password) { return Login(user, password, ctx); }
    static std::string M(const char* method) { return std::string("HLV30512.rdmReceitaBruta.") + method; }
    static int Code(const json& r) { return r.contains("error") ? r["error"]["code"].get<int>() : 0; }
    std::size_t AuditCount(const std::string& action) {
        std::size_t n = 0;
        for (const auto& e : store->ListAudit({}))
            if (e.action == action) ++n;
        return n;
    }
    rpc::CallContext Context(const std::string& peer) {
        rpc::CallContext c;
        c.connection = 9;
        c.peer = peer;
        return c;
    }

    Clock::time_point now = Clock::now();
    Authenticator auth{true, LoginPolicy{}, [this] { return now; }};
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<rpc::Dispatcher> dispatcher;
    rpc::CallContext ctx = Context("10.0.0.5:40000");
    std::vector<std::string> log;
};

TEST_F(ServerAccess, NothingAnswersBeforeALogin) {
    for (const std::string& method : {std::string("system.listModules"), M("GetEmpresa"), std::string("x.y"),
                                      std::string("system.readAudit")}) {
        json r = Call(method, json::array());
        EXPECT_EQ(Code(r), rpc::kLoginRequired) << method;
        EXPECT_NE(r["error"]["message"].get<std::string>().find("system.login"), std::string::npos);
    }
    EXPECT_EQ(Code(Login("maria", "senha-da-maria")), 0);
    EXPECT_EQ(Call("system.listModules", json::array())["result"], json::array({kReceitaBrutaModule}));
}

TEST_F(ServerAccess, AWrongPasswordAndAnUnknownUserGetTheSameAnswer) {
    json wrong = Login("maria", "outra-senha");
    json unknown = Login("joao", "senha-da-maria");
    ASSERT_EQ(Code(wrong), rpc::kLoginFailed);
    EXPECT_EQ(wrong, unknown);
    // A disabled user and a name no user can have are refused the same way.
    AddUser(*store, "ana", "senha-da-ana", {}, false);
    EXPECT_EQ(Login("ana", "senha-da-ana"), wrong);
    EXPECT_EQ(Login("bad name\n", "x"), wrong);
    // A failed login leaves the connection without a user.
    EXPECT_EQ(Code(Call(M("GetEmpresa"), {"T"})), rpc::kLoginRequired);
    for (const auto& line : log) EXPECT_EQ(line.find("outra-senha"), std::string::npos) << line;
}

TEST_F(ServerAccess, LoginFailuresAreAuditedWithNameAndAddress) {
    Login("maria", "outra-senha");
    Login("maria", "senha-da-maria");
    auto trail = store->ListAudit({});
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_EQ(trail[0].action, kAuditLoginFailed);
    EXPECT_EQ(trail[0].actor.user, "maria");
    EXPECT_EQ(trail[0].actor.address, "10.0.0.5");
    EXPECT_EQ(trail[1].action, kAuditLogin);
    EXPECT_EQ(trail[1].when.size(), 20u);  // "YYYY-MM-DDTHH:MM:SSZ"
    EXPECT_EQ(trail[1].when.back(), 'Z');
}

TEST_F(ServerAccess, RepeatedFailuresLockTheUserEvenWithTheRightPassword) {
    const LoginPolicy policy;
    for (int i = 0; i < policy.userFreeFailures; ++i) EXPECT_EQ(Code(Login("maria", "errada")), rpc::kLoginFailed);
    json locked = Login("maria", "senha-da-maria");
    EXPECT_EQ(Code(locked), rpc::kLoginThrottled);
    // From another address too: the lock is the name's.
    auto other = Context("10.0.0.6:1");
    EXPECT_EQ(Code(Login("maria", "senha-da-maria", other)), rpc::kLoginThrottled);
    // A name that does not exist is locked the same way: the answer tells nothing.
    for (int i = 0; i < policy.userFreeFailures; ++i) Login("joao", "errada", other);
    EXPECT_EQ(Code(Login("joao", "errada", other)), rpc::kLoginThrottled);
    // Once the wait is over the right password is accepted.
    now += policy.firstDelay;
    EXPECT_EQ(Code(Login("maria", "senha-da-maria")), 0);
}

TEST_F(ServerAccess, ManyNamesFromOneAddressAreSlowedToo) {
    const LoginPolicy policy;
    for (int i = 0; i < policy.addressFreeFailures; ++i) Login("user" + std::to_string(i), "x");
    EXPECT_EQ(Code(Login("maria", "senha-da-maria")), rpc::kLoginThrottled);
    auto elsewhere = Context("10.0.0.7:1");
    EXPECT_EQ(Code(Login("maria", "senha-da-maria", elsewhere)), 0);
}

TEST_F(ServerAccess, TheUserIsNamedInTheLogLinesOfItsCalls) {
    Login("maria", "senha-da-maria");
    log.clear();
    Call(M("GetEmpresa"), {"01"});  // refused: no right
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("conn 9 10.0.0.5:40000 user maria: refused"), std::string::npos) << log.back();
}

// One row per method: what it needs, a call that needs exactly that right.
struct RightCase {
    const char* method;
    json params;
    Right right;
    std::string scope;
    bool writes;
};

ChangePacket NewMonthDelta() {
    ChangePacket d = test::MonthDelta();
    d.inserted = {test::MonthPacketRow(test::Month(test::YM(2024, 6), "P", 5, 0, 5, 0, "M"))};
    return d;
}

ChangePacket NewTypeDelta() {
    ChangePacket d = test::TypeDelta();
    d.inserted = {test::TypeRow("03", "C")};
    return d;
}

std::vector<RightCase> RightCases() {
    return {
        {"GetEmpresa", {"01"}, Right::Read, "01", false},
        {"GetTabelaSN", {"01", "T"}, Right::Read, "01", false},
        {"GetReceitaBruta", {"01", "2024", "00001"}, Right::Read, "01", false},
        {"ProxReceitaBruta", {"01", "2024-03-01", "00001"}, Right::Read, "01", false},
        {"GetNotasPeriodo", {"01", "2024-03-01", "00001"}, Right::Read, "01", false},
        {"GetSaldoNegativo", {"01", "2024-04-01", "00001"}, Right::Read, "01", false},
        {"GetVdReceitaBruta", {"01", "2024-03-01", "00001"}, Right::Read, "01", false},
        {"GetReceitaByStat", {"01", "2024-03-01", "00001"}, Right::Read, "01", false},
        {"SetReceitaBruta", {ChangePacketToJson(NewMonthDelta())}, Right::Months, "01", true},
        {"CalculaReceitaBruta", {"01", "2024-05-01", "00001"}, Right::Months, "01", true},
        {"BloqueiaReceita", {"01", "2024-03-01", "B", "00001"}, Right::Block, "01", true},
        {"SetTipoOper", {ChangePacketToJson(NewTypeDelta())}, Right::Classify, "00001", true},
    };
}

TEST_F(ServerAccess, EachMethodIsRefusedWithoutItsRightAndAnsweredWithIt) {
    for (const RightCase& c : RightCases()) {
        SCOPED_TRACE(c.method);
        // Every other right, for every scope, but not this one.
        SetUp();
        for (Right other : {Right::Read, Right::Months, Right::Block, Right::Classify, Right::Audit})
            if (other != c.right) store->InsertRight(RightGrant{"maria", other, kAnyScope});
        ASSERT_EQ(Code(Login("maria", "senha-da-maria")), 0);
        const std::size_t trail = store->ListAudit({}).size();
        const auto months = store->ListMonths("01", "00001", kFirstMonth, kLastMonth);

        json refused = Call(M(c.method), c.params)["result"];
        EXPECT_EQ(refused["ok"], false);
        EXPECT_NE(refused["message"].get<std::string>().find("Você não tem permissão"), std::string::npos);
        EXPECT_NE(refused["message"].get<std::string>().find("\"" + c.scope + "\""), std::string::npos);
        // Nothing stored, not even an audit entry.
        EXPECT_EQ(store->ListMonths("01", "00001", kFirstMonth, kLastMonth), months);
        EXPECT_FALSE(store->FindClassification("00001", "03"));
        EXPECT_EQ(store->ListAudit({}).size(), trail);

        // The right for another company (table) is not enough...
        store->InsertRight(RightGrant{"maria", c.right, c.right == Right::Classify ? "00002" : "02"});
        EXPECT_EQ(Call(M(c.method), c.params)["result"]["ok"], false);
        // ...the right for this one is.
        store->InsertRight(RightGrant{"maria", c.right, c.scope});
        json granted = Call(M(c.method), c.params)["result"];
        EXPECT_EQ(granted["ok"], true) << granted.dump();
        EXPECT_EQ(store->ListAudit({}).size() > trail, c.writes);
        TearDown();
    }
}

TEST_F(ServerAccess, TheCompanyLookupListsOnlyWhatTheUserMayRead) {
    store->InsertRight(RightGrant{"maria", Right::Read, "02"});
    Login("maria", "senha-da-maria");
    json rows = Call(M("GetEmpresa"), {"T"})["result"]["data"]["rows"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "02");
    store->InsertRight(RightGrant{"maria", Right::Read, kAnyScope});
    EXPECT_EQ(Call(M("GetEmpresa"), {"T"})["result"]["data"]["rows"].size(), 2u);
    // Revoked rights and a disabled user take effect at the next call.
    store->DeleteRight(RightGrant{"maria", Right::Read, kAnyScope});
    EXPECT_EQ(Call(M("GetEmpresa"), {"T"})["result"]["data"]["rows"].size(), 1u);
    store->UpdateUser(UserRecord{"maria", store->FindUser("maria")->passwordHash, false});
    EXPECT_EQ(Call(M("GetEmpresa"), {"T"})["result"]["data"]["rows"].size(), 0u);
}

TEST_F(ServerAccess, ACalculationThatWouldUnblockNeedsTheBlockRight) {
    store->InsertRight(RightGrant{"maria", Right::Months, "01"});
    Login("maria", "senha-da-maria");
    json r = Call(M("CalculaReceitaBruta"), {"01", "2024-03-01", "00001"})["result"];
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["message"], "Você não tem permissão para desbloquear meses da empresa \"01\": o cálculo a partir de "
                            "03/2024 desbloquearia o mês 04/2024.");
    EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 4))->status, "B");
    EXPECT_EQ(AuditCount(kAuditCalculation), 0u);

    store->InsertRight(RightGrant{"maria", Right::Block, "01"});
    EXPECT_EQ(Call(M("CalculaReceitaBruta"), {"01", "2024-03-01", "00001"})["result"]["ok"], true);
    EXPECT_EQ(store->FindMonth("01", "00001", test::YM(2024, 4))->status, "C");
}

class ServerAudit : public ServerAccess {
protected:
    void SetUp() override {
        ServerAccess::SetUp();
        for (Right r : {Right::Read, Right::Months, Right::Block, Right::Classify, Right::Audit})
            store->InsertRight(RightGrant{"maria", r, kAnyScope});
        Login("maria", "senha-da-maria");
    }
    std::vector<AuditEntry> Entries(const std::string& action) {
        std::vector<AuditEntry> out;
        for (auto& e : store->ListAudit({}))
            if (e.action == action) out.push_back(std::move(e));
        return out;
    }
};

TEST_F(ServerAudit, MonthChangesAreRecordedWithOldAndNewValues) {
    ChangePacket d = test::MonthDelta();
    MonthRow march = *store->FindMonth("01", "00001", test::YM(2024, 3));
    MonthRow changed = march;
    changed.compose = 12345;  // 123.45, typed by hand
    changed.revenue = 12345;
    changed.manual = "M";
    d.modified = {{test::MonthPacketRow(march), test::MonthPacketRow(changed)}};
    d.inserted = {test::MonthPacketRow(test::Month(test::YM(2024, 6), "P", 5, 0, 5, 0, "M"))};
    ASSERT_EQ(Call(M("SetReceitaBruta"), {ChangePacketToJson(d)})["result"]["ok"], true);

    auto modified = Entries(kAuditMonthChanged);
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].actor.user, "maria");
    EXPECT_EQ(modified[0].company, "01");
    EXPECT_EQ(modified[0].table, "00001");
    EXPECT_EQ(modified[0].month, test::YM(2024, 3));
    EXPECT_EQ(json::parse(modified[0].before)["VRSALDOCOMPOE"], "100.00");
    EXPECT_EQ(json::parse(modified[0].after)["VRSALDOCOMPOE"], "123.45");
    auto inserted = Entries(kAuditMonthInserted);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].before, "");
    EXPECT_EQ(json::parse(inserted[0].after)["IDINFMANUAL"], "M");

    ChangePacket del = test::MonthDelta();
    del.deleted = {test::MonthPacketRow(*store->FindMonth("01", "00001", test::YM(2024, 6)))};
    ASSERT_EQ(Call(M("SetReceitaBruta"), {ChangePacketToJson(del)})["result"]["ok"], true);
    auto deleted = Entries(kAuditMonthDeleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].after, "");
    EXPECT_EQ(json::parse(deleted[0].before)["VRSALDOCOMPOE"], "5.00");
}

TEST_F(ServerAudit, ARefusedChangeLeavesNoEntry) {
    const std::size_t before = store->ListAudit({}).size();
    // Changing the blocked April is refused by the months' own rules.
    MonthRow april = *store->FindMonth("01", "00001", test::YM(2024, 4));
    MonthRow changed = april;
    changed.compose = 1;
    ChangePacket d = test::MonthDelta();
    d.inserted = {test::MonthPacketRow(test::Month(test::YM(2024, 7), "P", 5, 0, 5, 0, "M"))};
    d.modified = {{test::MonthPacketRow(april), test::MonthPacketRow(changed)}};
    EXPECT_EQ(Call(M("SetReceitaBruta"), {ChangePacketToJson(d)})["result"]["ok"], false);
    EXPECT_EQ(Call(M("BloqueiaReceita"), {"01", "2024-04-01", "B", "00001"})["result"]["ok"], false);
    EXPECT_EQ(Call(M("CalculaReceitaBruta"), {"09", "2024-03-01", "00001"})["result"]["ok"], false);
    EXPECT_EQ(store->ListAudit({}).size(), before);
    EXPECT_FALSE(store->FindMonth("01", "00001", test::YM(2024, 7)));
}

TEST_F(ServerAudit, ACalculationNamesTheMonthsItChangedAndTheBlocksItLifted) {
    test::AddNote(*store, "2024-04-10", "01", 80);
    ASSERT_EQ(Call(M("CalculaReceitaBruta"), {"01", "2024-03-01", "00001"})["result"]["ok"], true);
    auto calc = Entries(kAuditCalculation);
    ASSERT_EQ(calc.size(), 1u);
    EXPECT_EQ(calc[0].month, test::YM(2024, 3));
    json after = json::parse(calc[0].after);
    json before = json::parse(calc[0].before);
    // March was already as calculated; April took its note's amount and lost its block.
    EXPECT_FALSE(after["meses"].contains("2024-03-01"));
    EXPECT_EQ(after["meses"]["2024-04-01"]["VRSALDOCOMPOE"], "80.00");
    EXPECT_EQ(after["meses"]["2024-04-01"]["IDSTATUSMES"], "C");
    EXPECT_EQ(before["meses"]["2024-04-01"]["IDSTATUSMES"], "B");
    EXPECT_EQ(after["desbloqueados"], json::array({"2024-04-01"}));
}

TEST_F(ServerAudit, BlockUnblockAndClassificationAreRecorded) {
    ASSERT_EQ(Call(M("BloqueiaReceita"), {"01", "2024-03-01", "B", "00001"})["result"]["ok"], true);
    ASSERT_EQ(Call(M("BloqueiaReceita"), {"01", "2024-04-01", "D", "00001"})["result"]["ok"], true);
    auto blocks = Entries(kAuditBlock);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(json::parse(blocks[0].before)["IDSTATUSMES"], "C");
    EXPECT_EQ(json::parse(blocks[0].after)["IDSTATUSMES"], "B");
    ASSERT_EQ(Entries(kAuditUnblock).size(), 1u);
    EXPECT_EQ(Entries(kAuditUnblock)[0].month, test::YM(2024, 4));

    ASSERT_EQ(Call(M("SetTipoOper"), {ChangePacketToJson(NewTypeDelta())})["result"]["ok"], true);
    ChangePacket del = test::TypeDelta();
    del.deleted = {test::TypeRow("02", "D")};
    ASSERT_EQ(Call(M("SetTipoOper"), {ChangePacketToJson(del)})["result"]["ok"], true);
    auto added = Entries(kAuditClassInserted);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].table, "00001");
    EXPECT_EQ(json::parse(added[0].after), json({{"CDTIPOOPER", "03"}, {"IDTIPOOPERREC", "C"}}));
    auto removed = Entries(kAuditClassDeleted);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(json::parse(removed[0].before), json({{"CDTIPOOPER", "02"}, {"IDTIPOOPERREC", "D"}}));
}

TEST_F(ServerAudit, TheTrailIsReadThroughAMethodWithFilters) {
    Call(M("BloqueiaReceita"), {"01", "2024-03-01", "B", "00001"});
    Call(M("BloqueiaReceita"), {"02", "2024-03-01", "B", "00001"});
    json all = Call("system.readAudit", {"", "", "", ""})["result"];
    ASSERT_EQ(all["ok"], true);
    EXPECT_EQ(all["entries"].size(), 3u);  // the login and two blocks
    json company = Call("system.readAudit", {"02", "2024-01", "2024-12", "maria"})["result"]["entries"];
    ASSERT_EQ(company.size(), 1u);
    EXPECT_EQ(company[0]["action"], "bloqueio");
    EXPECT_EQ(company[0]["month"], "2024-03-01");
    EXPECT_EQ(company[0]["after"]["IDSTATUSMES"], "B");
    EXPECT_EQ(Call("system.readAudit", {"", "2024-04", "", ""})["result"]["entries"].size(), 0u);
    EXPECT_EQ(Call("system.readAudit", {"", "", "", "joao"})["result"]["entries"].size(), 0u);
    EXPECT_EQ(Code(Call("system.readAudit", {"", "abril", "", ""})), rpc::kInvalidParams);

    store->DeleteRight(RightGrant{"maria", Right::Audit, kAnyScope});
    json refused = Call("system.readAudit", {"", "", "", ""})["result"];
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["message"], "Você não tem permissão para consultar a trilha de auditoria.");
}

TEST(ServerAuditText, AMonthsValuesAreTheTextOfTheirJsonObject) {
    // The object the entry's text stands for, dumped as the trail's other entries are.
    auto object = [](const MonthRow& m) {
        auto amount = [](Cents c) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", std::llabs(c) / 100, std::llabs(c) % 100);
            return std::string(buf);
        };
        return json{{"IDSTATUSMES", m.status},           {"VRSALDOCOMPOE", amount(m.compose)},
                    {"VRSALDODEDUZ", amount(m.deduct)},   {"VRRECEITABR", amount(m.revenue)},
                    {"VRSALDONEGMES", amount(m.negative)}, {"IDINFMANUAL", m.manual}}
            .dump(-1, ' ', false, json::error_handler_t::replace);
    };
    struct Case {
        const char* what;
        MonthRow month;
    };
    auto month = [](std::string status, std::string manual, Cents revenue, Cents compose, Cents deduct, Cents negative) {
        MonthRow m = test::Month(test::YM(2024, 3), status, 0, 0, 0, 0, manual);
        m.revenue = revenue;
        m.compose = compose;
        m.deduct = deduct;
        m.negative = negative;
        return m;
    };
    const Case cases[] = {
        {"typed by hand", month("P", "M", 123456, 123456, 0, 0)},
        {"calculated, no mark", month("C", "", 5, 105, 100, 0)},
        {"a negative balance and cents below ten", month("B", "M", 0, 1, 1002, 99901)},
        {"large amounts", month("C", "M", 9999999999999, 9999999999999, 0, 0)},
        {"below zero", month("P", "", -5, -1250, 0, 0)},
        {"texts to escape", month("\"", "\\", 1, 1, 0, 0)},
        {"a control character", month("\x01", "\n", 1, 1, 0, 0)},
        {"a byte that is no UTF-8", month("\xff", "\xc3", 1, 1, 0, 0)},
        {"accents", month("é", "ç", 1, 1, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(MonthJson(c.month), object(c.month)) << c.what;
}

TEST(ServerAuditStore, TheTrailCannotBeChangedOrShortened) {
    auto store = test::MemoryStore();
    store->AppendAudit(AuditEntry{0, "2024-01-01T00:00:00Z", {"maria", "10.0.0.1"}, kAuditLogin, {}, {}, {}, {}, {}});
    EXPECT_ANY_THROW(store->Db().Exec("UPDATE AUDITORIA SET NMUSUARIO = 'joao'"));
    EXPECT_ANY_THROW(store->Db().Exec("DELETE FROM AUDITORIA"));
    ASSERT_EQ(store->ListAudit({}).size(), 1u);
    EXPECT_EQ(store->ListAudit({})[0].actor.user, "maria");
}

TEST(ServerAuthOff, WithoutAuthenticationEverythingIsAllowedAndLoginSaysSo) {
    auto store = test::MemoryStore();
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    rpc::Dispatcher d(modules, *store);
    rpc::CallContext ctx;
    auto call = [&](const std::string& method, json params) {
        json req = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}};
        return json::parse(*d.HandleLine(req.dump(), ctx));
    };
    EXPECT_EQ(call("system.login", {"x", "y"})["result"]["authentication"], false);
    EXPECT_EQ(call("HLV30512.rdmReceitaBruta.GetEmpresa", {"T"})["result"]["data"]["rows"].size(), 2u);
    EXPECT_EQ(call("HLV30512.rdmReceitaBruta.BloqueiaReceita", {"01", "2024-03-01", "B", "00001"})["result"]["ok"],
              false);  // refused by the rules (no such month), not by a right
}

TEST(ServerPassword, HashesAreArgon2idSaltedAndVerified) {
    std::string a = HashPassword("correct horse", LowestPasswordCost());
    std::string b = HashPassword("correct horse", LowestPasswordCost());
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
    EXPECT_EQ(a.find("correct horse"), std::string::npos);
    EXPECT_NE(a, b);  // a new salt every time
    EXPECT_TRUE(VerifyPassword(a, "correct horse"));
    EXPECT_TRUE(VerifyPassword(b, "correct horse"));
    EXPECT_FALSE(VerifyPassword(a, "correct horsE"));
    EXPECT_FALSE(VerifyPassword(a, ""));
    EXPECT_FALSE(VerifyPassword("", "correct horse"));
    EXPECT_FALSE(VerifyPassword("$argon2id$garbage", "correct horse"));
}

TEST(ServerLoginLimiter, WaitsDoubleAfterTheFreeFailuresAndAreForgotten) {
    Clock::time_point now{};
    LoginPolicy p;
    p.userFreeFailures = 2;
    p.addressFreeFailures = 100;
    p.firstDelay = std::chrono::seconds(10);
    p.maxDelay = std::chrono::seconds(35);
    p.forgetAfter = std::chrono::seconds(1000);
    LoginLimiter limiter(p, [&] { return now; });
    struct Step {
        int failuresSoFar;
        long long wait;  // seconds, right after the last failure
    };
    // 2 free failures, then 10, 20, then capped at 35.
    const Step steps[] = {{1, 0}, {2, 10}, {3, 20}, {4, 35}, {5, 35}};
    for (const Step& s : steps) {
        limiter.Failed("maria", "a");
        EXPECT_EQ(limiter.WaitFor("maria", "b").count(), s.wait) << s.failuresSoFar;
    }
    now += std::chrono::seconds(34);
    EXPECT_EQ(limiter.WaitFor("maria", "b").count(), 1);
    EXPECT_EQ(limiter.WaitFor("joao", "b").count(), 0);  // another name is not held back
    now += std::chrono::seconds(1000);
    EXPECT_EQ(limiter.WaitFor("maria", "b").count(), 0);
    limiter.Failed("maria", "a");
    EXPECT_EQ(limiter.WaitFor("maria", "b").count(), 0);  // counting starts again
    limiter.Failed("maria", "a");
    limiter.Succeeded("maria");
    EXPECT_EQ(limiter.WaitFor("maria", "b").count(), 0);
}

TEST(ServerLoginLimiter, RemembersABoundedNumberOfNames) {
    Clock::time_point now{};
    LoginPolicy p;
    p.userFreeFailures = 0;
    p.maxTracked = 10;
    LoginLimiter limiter(p, [&] { return now; });
    for (int i = 0; i < 100; ++i) {
        now += std::chrono::seconds(1);
        limiter.Failed("u" + std::to_string(i), "a");
    }
    // The newest are still held back; the oldest were dropped to keep the bound.
    EXPECT_GT(limiter.WaitFor("u99", "z").count(), 0);
    EXPECT_EQ(limiter.WaitFor("u0", "z").count(), 0);
}

TEST(ServerAddress, ThePortIsLeftOut) {
    EXPECT_EQ(AddressOf("10.0.0.5:40000"), "10.0.0.5");
    EXPECT_EQ(AddressOf("[::1]:5030"), "::1");
    EXPECT_EQ(AddressOf("local"), "local");
}

}  // namespace
}  // namespace hlv::server
