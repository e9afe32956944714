// Changes committed together (Dispatcher::HandleWrites on SQLite): every
// answer is the one the change would get alone, a refused change leaves the
// others of its group stored, the audit trail holds exactly the accepted
// changes, and a failed commit fails every accepted change of the group
// with the answer a change committing alone gets.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "ServerTestSupport.h"
#include "platform/data/PacketJson.h"
#include "server/base/Log.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"

namespace hlv::server {
namespace {

using nlohmann::json;

std::string Line(int id, const std::string& method, json params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "HLV30512.rdmReceitaBruta." + method},
                {"params", std::move(params)}}
        .dump();
}

// A new month typed by hand; a negative amount is refused.
std::string Insert(int id, int month, double compose) {
    ChangePacket d = test::MonthDelta();
    d.inserted = {test::MonthPacketRow(test::Month(test::YM(2025, month), "P", compose, 0, compose, 0, "M"))};
    return Line(id, "SetReceitaBruta", {ChangePacketToJson(d)});
}

// The month of March 2024 the fixture holds, from `compose` to `now` (typed
// by hand: marked "M" from then on).
std::string Modify(int id, double compose, double now) {
    ChangePacket d = test::MonthDelta();
    const char* mark = compose == 100 ? "" : "M";  // the fixture's own value has no mark
    d.modified = {{test::MonthPacketRow(test::Month(test::YM(2024, 3), "C", compose, 0, compose, 0, mark)),
                   test::MonthPacketRow(test::Month(test::YM(2024, 3), "C", now, 0, now, 0, "M"))}};
    return Line(id, "SetReceitaBruta", {ChangePacketToJson(d)});
}

std::string Block(int id, int month) { return Line(id, "BloqueiaReceita", {"01", "2024-0" + std::to_string(month) + "-01", "B", "00001"}); }

// A database of its own, the same for the group and for the changes alone.
struct Db {
    Db() : store(test::MemoryStore()), dispatcher(modules, *store) {
        store->InsertMonth(test::Month(test::YM(2024, 3), "C", 100, 0, 100, 0));
        store->InsertMonth(test::Month(test::YM(2024, 4), "C", 50, 0, 50, 0));
    }
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    std::unique_ptr<SqliteStore> store;
    rpc::Dispatcher dispatcher;

    std::vector<std::optional<std::string>> Group(const std::vector<std::string>& lines) {
        std::vector<rpc::CallContext> ctx(lines.size());
        std::vector<rpc::WriteCall> calls;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ctx[i].connection = i + 1;
            ctx[i].peer = "127.0.0.1:" + std::to_string(1000 + i);
            calls.push_back(rpc::WriteCall{lines[i], &ctx[i]});
        }
        dispatcher.HandleWrites(calls);
        std::vector<std::optional<std::string>> out;
        for (auto& c : calls) out.push_back(c.answer);
        return out;
    }
    std::vector<std::optional<std::string>> OneByOne(const std::vector<std::string>& lines) {
        std::vector<std::optional<std::string>> out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            rpc::CallContext ctx;
            ctx.connection = i + 1;
            ctx.peer = "127.0.0.1:" + std::to_string(1000 + i);
            out.push_back(dispatcher.HandleLine(lines[i], ctx));
        }
        return out;
    }
    // What is stored: every month, and the audit trail without its times and ids.
    json Contents() {
        json months = json::array();
        for (const auto& m : store->ListMonths("01", "00001", kFirstMonth, kLastMonth))
            months.push_back({m.month.Key(), m.status, m.compose, m.revenue, m.manual});
        json audit = json::array();
        for (const auto& e : store->ListAudit(AuditFilter{}))
            audit.push_back({e.action, e.actor.address, e.company, e.table, e.month ? e.month->Key() : "", e.before,
                             e.after});
        return {{"months", months}, {"audit", audit}};
    }
};

bool Accepted(const std::optional<std::string>& answer) {
    if (!answer) return false;
    json r = json::parse(*answer);
    return r.contains("result") && r["result"].value("ok", false);
}

struct GroupCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<bool> accepted;  // answered as accepted
    std::size_t audited;         // audit entries: one for each change stored
};

class ServerGroupCommit : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ServerGroupCommit, EveryAnswerAndWhatIsStoredAreAsTheChangesOneByOne) {
    const GroupCase& c = GetParam();
    Db grouped, alone;
    auto together = grouped.Group(c.lines);
    auto apart = alone.OneByOne(c.lines);
    ASSERT_EQ(together.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(together[i], apart[i]) << "change " << i;
        EXPECT_EQ(Accepted(together[i]), c.accepted[i]) << "change " << i << ": " << together[i].value_or("-");
    }
    EXPECT_EQ(grouped.Contents(), alone.Contents());
    // One audit entry for each change stored, none for a refused one.
    EXPECT_EQ(grouped.Contents()["audit"].size(), c.audited);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ServerGroupCommit,
    ::testing::Values(
        GroupCase{"OneChange", {Insert(1, 1, 10)}, {true}, 1},
        GroupCase{"ChangesOfDifferentMonths", {Insert(1, 1, 10), Insert(2, 2, 20), Block(3, 4), Insert(4, 3, 30)},
                  {true, true, true, true}, 4},
        GroupCase{"ARefusedChangeInTheMiddle", {Insert(1, 1, 10), Insert(2, 2, -5), Insert(3, 3, 30)},
                  {true, false, true}, 2},
        GroupCase{"ARefusedChangeFirstAndLast", {Insert(1, 1, -1), Insert(2, 2, 20), Insert(3, 3, -3)},
                  {false, true, false}, 1},
        // The second sees the first: the month's old values are the first one's new ones.
        GroupCase{"TwoChangesOfOneMonthInOrder", {Modify(1, 100, 120), Modify(2, 120, 140)}, {true, true}, 2},
        // The second was typed against the values the first replaced.
        GroupCase{"ALostUpdateIsRefusedAsAlone", {Modify(1, 100, 120), Modify(2, 100, 130)}, {true, false}, 1},
        GroupCase{"TheSameMonthInsertedTwice", {Insert(1, 5, 10), Insert(2, 5, 11)}, {true, false}, 1},
        GroupCase{"ProtocolFaultsAmongChanges",
                  {Insert(1, 1, 10), R"({"jsonrpc":"2.0","id":2,"method":"HLV30512.rdmReceitaBruta.SetReceitaBruta"})",
                   "{not json", Line(4, "SetReceitaBruta", {1, 2}), Insert(5, 2, 20)},
                  {true, false, false, false, true}, 2},
        GroupCase{"ANotificationIsRunButNotAnswered",
                  {R"({"jsonrpc":"2.0","method":"HLV30512.rdmReceitaBruta.BloqueiaReceita","params":["01","2024-04-01","B","00001"]})",
                   Insert(2, 1, 10)},
                  {false, true}, 2}),
    [](const ::testing::TestParamInfo<GroupCase>& p) { return std::string(p.param.name); });

// Makes every commit of the connection fail, as a commit the disk refuses.
int RefuseCommit(void*) { return 1; }

TEST(ServerGroupCommitFailure, AFailedCommitFailsEveryAcceptedChangeAsItWouldFailAlone) {
    std::vector<std::string> lines = {Insert(1, 1, 10), Insert(2, 2, -5), Block(3, 4), Insert(4, 3, 30)};
    std::vector<std::string> log;
    SetLogSink([&](const std::string& l) { log.push_back(l); });
    Db grouped, alone;
    json before = grouped.Contents();
    sqlite3_commit_hook(grouped.store->Db().Handle(), RefuseCommit, nullptr);
    sqlite3_commit_hook(alone.store->Db().Handle(), RefuseCommit, nullptr);
    auto together = grouped.Group(lines);
    auto apart = alone.OneByOne(lines);
    SetLogSink({});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(together[i], apart[i]) << "change " << i;
        EXPECT_FALSE(Accepted(together[i])) << "change " << i << ": " << together[i].value_or("-");
    }
    // The refused change keeps its own refusal; the others tell the failure.
    EXPECT_NE(together[1]->find("\"ok\":false"), std::string::npos) << *together[1];
    EXPECT_NE(together[0]->find("\"error\""), std::string::npos) << *together[0];
    EXPECT_EQ(grouped.Contents(), before);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("group commit of 3 change(s) failed") != std::string::npos;
    }));

    // The store goes on: the next group commits.
    sqlite3_commit_hook(grouped.store->Db().Handle(), nullptr, nullptr);
    auto next = grouped.Group({Insert(5, 6, 60), Insert(6, 7, 70)});
    EXPECT_TRUE(Accepted(next[0]) && Accepted(next[1]));
    EXPECT_EQ(grouped.Contents()["months"].size(), 4u);
}

TEST(ServerGroupCommitFailure, AChangeThatFillsTheDiskLeavesNoAcceptedAnswerUnstored) {
    // A full disk may make SQLite undo the whole transaction, the group's
    // earlier changes with it: whatever happens, a change answered as
    // accepted is stored and one answered otherwise is not.
    SetLogSink([](const std::string&) {});
    Db grouped;
    grouped.store->Db().Exec("PRAGMA max_page_count = " +
                             std::to_string(grouped.store->Db().QueryInt("PRAGMA page_count")));
    ChangePacket big = test::MonthDelta();
    for (int y = 2000; y < 2020; ++y)
        for (int m = 1; m <= 12; ++m)
            big.inserted.push_back(test::MonthPacketRow(test::Month(test::YM(y, m), "P", 0, 0, 0, 0, "M")));
    std::vector<std::string> lines = {Block(1, 4), Line(2, "SetReceitaBruta", {ChangePacketToJson(big)}),
                                      Block(3, 3)};
    auto answers = grouped.Group(lines);
    SetLogSink({});
    ASSERT_TRUE(answers[1]);
    EXPECT_NE(answers[1]->find("espaço em disco esgotado no servidor"), std::string::npos) << *answers[1];
    for (int i : {0, 2}) {
        YearMonth month = test::YM(2024, i == 0 ? 4 : 3);
        bool blocked = grouped.store->FindMonth("01", "00001", month)->status == kStatusBlocked;
        EXPECT_EQ(Accepted(answers[static_cast<std::size_t>(i)]), blocked) << *answers[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(grouped.store->ListMonths("01", "00001", kFirstMonth, kLastMonth).size(), 2u);
}

}  // namespace
}  // namespace hlv::server
