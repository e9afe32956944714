// Fuzz target: the server's request-line parser and dispatcher. The input is
// what one connection sends: up to eight request lines, handled in order by
// one worker's dispatcher on a fresh in-memory database with the seed data.
// Every answer must be a well-formed JSON-RPC response (or none, for
// notifications); no call may end in an internal error; a data answer must be
// a packet the client can decode; and the database must stay consistent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzSupport.h"
#include "platform/data/PacketJson.h"
#include "server/app/Log.h"
#include "server/rpc/JsonRpc.h"
#include "server/rpc/ReceitaBrutaModule.h"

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
    hlv::server::rpc::CallContext ctx{1, "fuzz"};

    int lines = 0;
    while (!input.empty() && lines < 8) {
        std::size_t nl = input.find('\n');
        std::string_view line = input.substr(0, nl);
        input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
        ++lines;
        std::optional<std::string> answer = dispatcher.HandleLine(line, ctx);
        if (!answer) continue;
        if (answer->find('\n') != std::string::npos) Broken("an answer is one line", *answer);
        json r = json::parse(*answer, nullptr, false);
        if (r.is_discarded()) Broken("an answer is JSON", *answer);
        if (r.is_array()) {
            if (r.empty()) Broken("a batch answer is not empty", *answer);
            for (const json& item : r) CheckResponse(item, std::string(line));
        } else {
            CheckResponse(r, std::string(line));
        }
    }
    CheckDatabase(store);
    return 0;
}
