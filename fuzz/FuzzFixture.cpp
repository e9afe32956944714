// Fuzz target: the fixture loader (what `hlv-server --load` reads). Any text
// is refused with FixtureError naming the entry at fault, or loads whole into
// a fresh in-memory database on top of the seed data; a refused fixture
// leaves the database exactly as it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzSupport.h"
#include "server/fixture/Fixture.h"

namespace {

using hlv::fuzz::Broken;

std::int64_t Rows(hlv::server::SqliteStore& store) {
    return store.Db().QueryInt(
        "SELECT (SELECT count(*) FROM EMPRESA) + (SELECT count(*) FROM TABELASN) + (SELECT count(*) FROM TIPOOPERAC)"
        " + (SELECT count(*) FROM TIPOOPERREC) + (SELECT count(*) FROM RECEITABRUTA)"
        " + (SELECT count(*) FROM NOTAFISCAL)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The same reading as ReadFixtureFile, without the file.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return 0;
    hlv::server::Fixture f;
    try {
        f = hlv::server::ParseFixture(j);
    } catch (const hlv::server::FixtureError& e) {
        if (std::string(e.what()).empty()) Broken("a refusal says why");
        return 0;
    }
    hlv::server::SqliteStore& store = hlv::fuzz::ResetStore();
    const std::int64_t before = Rows(store);
    try {
        hlv::server::InTransaction(store, hlv::server::TxKind::Write, [&] { hlv::server::LoadFixture(store, f); });
    } catch (const hlv::server::FixtureError& e) {
        if (std::string(e.what()).find('[') == std::string::npos) Broken("a refused entry is named", e.what());
        if (Rows(store) != before) Broken("a refused fixture stores nothing", e.what());
        return 0;
    }
    const std::int64_t expected = before + static_cast<std::int64_t>(f.companies.size() + f.tables.size() +
                                                                     f.operationTypes.size() +
                                                                     f.classifications.size() + f.months.size() +
                                                                     f.notes.size());
    if (Rows(store) != expected) Broken("a loaded fixture stores every entry");
    return 0;
}
