// Fuzz target: the server's request-line parser and dispatcher. The input is
// what one connection sends: up to eight request lines, handled in order by
// one worker's dispatcher on a fresh in-memory database with the seed data.
// Every answer must be a well-formed JSON-RPC response (or none, for
// notifications); no call may end in an internal error; a data answer must be
// a packet the client can decode; a query or a refused change stores nothing;
// a blocked month changes only by a calculation or an unblock; an accepted
// calculation leaves the months as the rule and the notes say; and the
// database stays consistent. A line that changes nothing is answered alike
// by a dispatcher that parses every line into a tree and keeps no answers;
// a line the reader of common requests takes means what the tree says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzSupport.h"
#include "platform/data/PacketJson.h"
#include "server/base/Log.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RequestReader.h"

namespace {

using nlohmann::json;
using hlv::fuzz::Broken;

const std::vector<hlv::server::RemoteModule>& Modules() {
    static const std::vector<hlv::server::RemoteModule> modules = {hlv::server::MakeReceitaBrutaModule()};
    return modules;
}

void CheckResponse(const json& r, const std::string& line) {
    if (!r.is_object()) Broken("a response is an object", line);
    auto ver = r.find("jsonrpc");
    if (ver == r.end() || *ver != "2.0") Broken("a response says jsonrpc 2.0", line);
    if (!r.contains("id")) Broken("a response has an id", line);
    bool hasResult = r.contains("result"), hasError = r.contains("error");
    if (hasResult == hasError) Broken("a response has a result or an error", line);
    if (hasError) {
        const json& e = r["error"];
        if (!e.is_object() || !e.contains("code") || !e["code"].is_number_integer() || !e.contains("message") ||
            !e["message"].is_string())
            Broken("an error has a code and a message", line);
        if (e["code"] == hlv::server::rpc::kInternalError) Broken("no call ends in an internal error", r.dump());
        return;
    }
    const json& res = r["result"];
    if (!res.is_object()) return;  // system.listModules answers an array
    auto ok = res.find("ok");
    if (ok == res.end() || !ok->is_boolean()) Broken("a module result says ok", line);
    if (!*ok) {
        auto m = res.find("message");
        if (m == res.end() || !m->is_string() || m->get<std::string>().empty())
            Broken("a refusal carries a message", r.dump());
        return;
    }
    auto data = res.find("data");
    if (data != res.end() && !data->is_null()) {
        try {
            (void)hlv::DataPacketFromJson(*data);
        } catch (const hlv::PacketError& e) {
            Broken("a data answer decodes on the client", e.what());
        }
    }
}

std::int64_t Registers(hlv::server::SqliteDb& db) {
    return db.QueryInt(
        "SELECT (SELECT count(*) FROM EMPRESA) * 1000000 + (SELECT count(*) FROM TABELASN) * 10000"
        " + (SELECT count(*) FROM TIPOOPERAC) * 100 + (SELECT count(*) FROM NOTAFISCAL)");
}

void CheckDatabase(hlv::server::SqliteStore& store) {
    auto& db = store.Db();
    if (db.QueryText("PRAGMA integrity_check") != "ok") Broken("the database passes its integrity check");
    if (db.QueryInt("SELECT count(*) FROM pragma_foreign_key_check") != 0) Broken("no reference is dangling");
    // The per-month sums the triggers keep equal a fresh sum of the notes.
    std::int64_t differ = db.QueryInt(
        "SELECT count(*) FROM ("
        "  SELECT CDEMPRESA, substr(DTLANCTONF, 1, 7) || '-01' AS M, CDTIPOOPER, count(*) AS Q,"
        "         sum(CAST(round(VRTOTALNF * 100) AS INTEGER)) AS V FROM NOTAFISCAL GROUP BY 1, 2, 3"
        "  EXCEPT SELECT CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS FROM NOTAMES)");
    if (differ != 0) Broken("the kept note sums match the notes");
    // The registers and the notes are read by the module, never written.
    static const std::int64_t registers = Registers(db);
    if (Registers(db) != registers) Broken("the registers and notes stay as they were");
}

// What the remote module may write, as text: to see whether a call changed it.
std::string Writable(hlv::server::SqliteDb& db) {
    return db.QueryText(
        "SELECT coalesce((SELECT group_concat(CDEMPRESA || CDSIMPLESNACIONAL || DTREFRECEITABR || IDSTATUSMES || "
        "VRRECEITABR || '/' || VRSALDOCOMPOE || '/' || VRSALDODEDUZ || '/' || VRSALDONEGMES || '/' || "
        "coalesce(IDINFMANUAL, '-'), ';') FROM RECEITABRUTA), '') || '|' || "
        "coalesce((SELECT group_concat(CDSIMPLESNACIONAL || CDTIPOOPER || IDTIPOOPERREC, ';') FROM TIPOOPERREC), '')");
}

std::string Blocked(hlv::server::SqliteDb& db) {
    return db.QueryText(
        "SELECT coalesce(group_concat(CDEMPRESA || CDSIMPLESNACIONAL || DTREFRECEITABR || VRRECEITABR || '/' || "
        "VRSALDOCOMPOE || '/' || VRSALDODEDUZ || '/' || VRSALDONEGMES, ';'), '') FROM RECEITABRUTA "
        "WHERE IDSTATUSMES = 'B'");
}

// What one line asks: its method names (without the module) and whether it
// holds a notification, whose effect no answer reports.
struct Asked {
    std::vector<std::string> methods;
    bool notification = false;
    std::vector<json> params;  // of each request, in order
};

Asked Ask(std::string_view line) {
    Asked a;
    json j = json::parse(line.begin(), line.end(), nullptr, false);
    if (j.is_discarded()) return a;
    std::vector<const json*> reqs;
    if (j.is_array())
        for (const json& r : j) reqs.push_back(&r);
    else
        reqs.push_back(&j);
    for (const json* r : reqs) {
        if (!r->is_object()) continue;
        if (!r->contains("id")) a.notification = true;
        auto m = r->find("method");
        std::string name = m != r->end() && m->is_string() ? m->get<std::string>() : std::string();
        a.methods.push_back(name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1));
        auto p = r->find("params");
        a.params.push_back(p != r->end() ? *p : json());
    }
    return a;
}

bool Asks(const Asked& a, std::initializer_list<const char*> names) {
    for (const auto& m : a.methods)
        for (const char* n : names)
            if (m == n) return true;
    return false;
}

// What the reader of common requests takes from a line is what the tree holds.
void CheckSimpleReading(std::string_view line) {
    hlv::server::rpc::SimpleRequest r;
    if (!hlv::server::rpc::ReadSimpleRequest(line, r)) return;
    const std::string text(line);
    json tree = json::parse(line.begin(), line.end(), nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) Broken("a line the reader takes is a JSON object", text);
    if (tree.size() != 2u + (r.id ? 1u : 0u) + (tree.contains("params") ? 1u : 0u))
        Broken("the reader takes no line with other members", text);
    if (tree.value("jsonrpc", json()) != "2.0" || tree.value("method", json()) != std::string(r.method))
        Broken("the reader reads the version and the method", text);
    if (r.id.has_value() != tree.contains("id") || (r.id && tree["id"].dump() != *r.id))
        Broken("the reader reads the id as it is answered", text);
    const json params = tree.value("params", json::array());
    if (!params.is_array() || params.size() != r.paramCount) Broken("the reader reads every argument", text);
    for (std::size_t i = 0; i < r.paramCount; ++i) {
        const auto& p = r.params[i];
        using Kind = hlv::server::rpc::SimpleParam::Kind;
        bool same = p.kind == Kind::Null      ? params[i].is_null()
                    : p.kind == Kind::Text    ? params[i] == std::string(p.text)
                                              : params[i].is_number_integer() &&
                                                 std::to_string(params[i].get<long long>()) == p.text;
        if (!same) Broken("the reader reads each argument as the tree does", text);
    }
}

bool Refused(const json& r) {
    if (r.contains("error")) return true;
    const json& res = r["result"];
    return res.is_object() && res.contains("ok") && res["ok"] == false;
}

// An accepted CalculaReceitaBruta(company, month, table): from that month on,
// every stored month of the company and table is calculated by the rule, its
// amounts taken from the notes when the month has notes of classified types
// and kept when it has no notes at all.
void CheckCalculation(hlv::server::SqliteStore& store, const json& params,
                      const std::vector<hlv::server::MonthRow>& before) {
    using namespace hlv::server;
    if (!params.is_array() || params.size() != 3 || !params[0].is_string() || !params[1].is_string() ||
        !params[2].is_string())
        return;
    const std::string company = params[0], table = params[2];
    YearMonth from = YearMonth::Of(hlv::TDateTime::FromIso(params[1].get<std::string>()));
    auto& db = store.Db();
    Cents carried = 0;
    if (auto prev = from == kFirstMonth ? std::nullopt : store.FindMonth(company, table, from.Prev()))
        carried = prev->negative;
    for (const MonthRow& m : store.ListMonths(company, table, from, kLastMonth)) {
        const std::string where = company + "/" + table + " " + m.month.Key();
        if (m.status != kStatusCalculated) Broken("a calculated month has status C", where);
        std::string next = m.month == kLastMonth ? std::string("9999-12-99") : m.month.Next().Key();
        auto sums = db.Prepare(
            "SELECT count(*), count(c.IDTIPOOPERREC), "
            "       coalesce(sum(CASE WHEN c.IDTIPOOPERREC = 'C' THEN CAST(round(n.VRTOTALNF * 100) AS INTEGER) END), 0), "
            "       coalesce(sum(CASE WHEN c.IDTIPOOPERREC = 'D' THEN CAST(round(n.VRTOTALNF * 100) AS INTEGER) END), 0) "
            "FROM NOTAFISCAL n LEFT JOIN TIPOOPERREC c ON c.CDTIPOOPER = n.CDTIPOOPER AND c.CDSIMPLESNACIONAL = ?2 "
            "WHERE n.CDEMPRESA = ?1 AND n.DTLANCTONF >= ?3 AND n.DTLANCTONF < ?4");
        sums.Bind(1, company).Bind(2, table).Bind(3, m.month.Key()).Bind(4, next);
        sums.Step();
        const std::int64_t notes = sums.Int(0), classified = sums.Int(1);
        if (classified > 0) {
            if (m.compose != sums.Int(2) || m.deduct != sums.Int(3))
                Broken("a month with notes takes its amounts from them", where);
            if (!m.manual.empty()) Broken("a month with notes loses its manual mark", where);
        } else if (notes == 0) {
            for (const MonthRow& b : before)
                if (b.month == m.month && (b.compose != m.compose || b.deduct != m.deduct))
                    Broken("a month without notes keeps its amounts", where);
        }
        Cents r = m.compose - (m.deduct + carried);
        Cents revenue = r > 0 ? r : 0, negative = r > 0 ? 0 : -r;
        if (m.revenue != revenue || m.negative != negative) Broken("a calculated month follows the rule", where);
        carried = m.negative;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Refusals and faults are logged by the server; not wanted here.
    static const bool quiet = [] {
        hlv::server::SetLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    hlv::server::SqliteStore& store = hlv::fuzz::ResetWritableTables();
    hlv::server::rpc::Dispatcher dispatcher(Modules(), store);
    hlv::server::rpc::Dispatcher plain(Modules(), store,
                                       hlv::server::rpc::DispatchLimits{.keptAnswerBytes = 0, .readSimpleRequests = false});
    hlv::server::rpc::CallContext ctx;
    ctx.connection = 1;
    ctx.peer = "fuzz";

    int lines = 0;
    while (!input.empty() && lines < 8) {
        std::size_t nl = input.find('\n');
        std::string_view line = input.substr(0, nl);
        input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
        ++lines;
        const Asked asked = Ask(line);
        const std::string writable = Writable(store.Db()), blocked = Blocked(store.Db());
        std::vector<hlv::server::MonthRow> months;
        if (asked.methods.size() == 1 && asked.methods[0] == "CalculaReceitaBruta" && asked.params[0].is_array() &&
            asked.params[0].size() == 3 && asked.params[0][0].is_string() && asked.params[0][2].is_string())
            months = store.ListMonths(asked.params[0][0], asked.params[0][2], hlv::server::kFirstMonth,
                                      hlv::server::kLastMonth);

        CheckSimpleReading(line);
        std::optional<std::string> answer = dispatcher.HandleLine(line, ctx);
        const bool changes = Asks(asked, {"SetReceitaBruta", "SetTipoOper", "CalculaReceitaBruta", "BloqueiaReceita"});
        if (!changes && Writable(store.Db()) != writable) Broken("a query changes nothing", std::string(line));
        if (!changes && plain.HandleLine(line, ctx) != answer)
            Broken("a query is answered as the full parser and the database answer it", std::string(line));
        if (!Asks(asked, {"CalculaReceitaBruta", "BloqueiaReceita"}) && Blocked(store.Db()) != blocked)
            Broken("a blocked month is only changed by a calculation or an unblock", std::string(line));
        if (!answer) continue;
        if (answer->find('\n') != std::string::npos) Broken("an answer is one line", *answer);
        json r = json::parse(*answer, nullptr, false);
        if (r.is_discarded()) Broken("an answer is JSON", *answer);
        std::vector<json> responses = r.is_array() ? r.get<std::vector<json>>() : std::vector<json>{r};
        if (responses.empty()) Broken("a batch answer is not empty", *answer);
        bool allRefused = true;
        for (const json& item : responses) {
            CheckResponse(item, std::string(line));
            allRefused = allRefused && Refused(item);
        }
        if (allRefused && !asked.notification && Writable(store.Db()) != writable)
            Broken("a refused change stores nothing", std::string(line));
        if (!r.is_array() && asked.methods.size() == 1 && asked.methods[0] == "CalculaReceitaBruta" && !Refused(r))
            CheckCalculation(store, asked.params[0], months);
    }
    CheckDatabase(store);
    return 0;
}
