#include "fuzz/FuzzSupport.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "server/fixture/Fixture.h"

namespace hlv::fuzz {

const char* SeedFixture() {
    return R"({
 "companies": [{"CDEMPRESA": "01", "NMEMPRESA": "COMERCIAL FUZZ LTDA"},
               {"CDEMPRESA": "02", "NMEMPRESA": "INDÚSTRIA FUZZ S.A."}],
 "tables": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "NMSIMPLESNACIONAL": "ANEXO I - COMÉRCIO"},
            {"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00002", "NMSIMPLESNACIONAL": "ANEXO II - INDÚSTRIA"},
            {"CDEMPRESA": "02", "CDSIMPLESNACIONAL": "00001", "NMSIMPLESNACIONAL": "ANEXO I - COMÉRCIO"}],
 "operationTypes": [{"CDTIPOOPER": "01", "NMTIPOOPER": "VENDA DE MERCADORIA", "IDENTRSAIDOP": "S"},
                    {"CDTIPOOPER": "02", "NMTIPOOPER": "DEVOLUÇÃO DE VENDA", "IDENTRSAIDOP": "E"},
                    {"CDTIPOOPER": "03", "NMTIPOOPER": "PRESTAÇÃO DE SERVIÇO", "IDENTRSAIDOP": "S"},
                    {"CDTIPOOPER": "04", "NMTIPOOPER": "REMESSA PARA CONSERTO", "IDENTRSAIDOP": "S"}],
 "classifications": [{"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "01", "IDTIPOOPERREC": "C"},
                     {"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "02", "IDTIPOOPERREC": "D"},
                     {"CDSIMPLESNACIONAL": "00002", "CDTIPOOPER": "03", "IDTIPOOPERREC": "C"}],
 "months": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "DTREFRECEITABR": "2024-01-01", "IDSTATUSMES": "C",
             "VRRECEITABR": 900.5, "VRSALDOCOMPOE": 1000.5, "VRSALDODEDUZ": 100, "VRSALDONEGMES": 0},
            {"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "DTREFRECEITABR": "2024-02-01", "IDSTATUSMES": "B",
             "VRRECEITABR": 0, "VRSALDOCOMPOE": 10, "VRSALDODEDUZ": 30, "VRSALDONEGMES": 20},
            {"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "DTREFRECEITABR": "2024-03-01", "IDSTATUSMES": "P",
             "VRRECEITABR": 5, "VRSALDOCOMPOE": 25, "VRSALDODEDUZ": 0, "VRSALDONEGMES": 0, "IDINFMANUAL": "M"}],
 "notes": [{"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "1", "DTLANCTONF": "2024-01-05", "CDTIPOOPER": "01", "VRTOTALNF": 700.25},
           {"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "2", "DTLANCTONF": "2024-01-20", "CDTIPOOPER": "02", "VRTOTALNF": 50},
           {"CDEMPRESA": "01", "CDFILIAL": "0002", "NRLANCTONF": "3", "DTLANCTONF": "2024-02-10", "CDTIPOOPER": "01", "VRTOTALNF": 10},
           {"CDEMPRESA": "01", "CDFILIAL": "0002", "NRLANCTONF": "4", "DTLANCTONF": "2024-04-30", "CDTIPOOPER": "04", "VRTOTALNF": 99.99},
           {"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "5", "DTLANCTONF": "2025-06-15", "CDTIPOOPER": "01", "VRTOTALNF": 1234.56},
           {"CDEMPRESA": "02", "CDFILIAL": "0001", "NRLANCTONF": "1", "DTLANCTONF": "2024-03-03", "CDTIPOOPER": "01", "VRTOTALNF": 300}]
})";
}

namespace {

const server::Fixture& Seed() {
    static const server::Fixture seed = server::ParseFixture(nlohmann::json::parse(SeedFixture()));
    return seed;
}

}  // namespace

std::unique_ptr<server::SqliteStore> SeededStore() {
    const server::Fixture& seed = Seed();
    auto store = std::make_unique<server::SqliteStore>(server::SqliteOptions{":memory:"});
    server::InTransaction(*store, server::TxKind::Write, [&] { server::LoadFixture(*store, seed); });
    return store;
}

server::SqliteStore& ResetStore() {
    static const std::unique_ptr<server::SqliteStore> seeded = SeededStore();
    static const std::unique_ptr<server::SqliteStore> store = SeededStore();
    sqlite3_backup* b = sqlite3_backup_init(store->Db().Handle(), "main", seeded->Db().Handle(), "main");
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE) Broken("the seed data can be copied");
    sqlite3_backup_finish(b);
    return *store;
}

server::SqliteStore& ResetWritableTables() {
    static const std::unique_ptr<server::SqliteStore> store = SeededStore();
    static int seededAt = sqlite3_total_changes(store->Db().Handle());
    if (sqlite3_total_changes(store->Db().Handle()) == seededAt) return *store;
    server::InTransaction(*store, server::TxKind::Write, [&] {
        store->Db().Exec("DELETE FROM RECEITABRUTA; DELETE FROM TIPOOPERREC");
        for (const auto& m : Seed().months) store->InsertMonth(m);
        for (const auto& c : Seed().classifications) store->InsertClassification(c);
    });
    seededAt = sqlite3_total_changes(store->Db().Handle());
    return *store;
}

}  // namespace hlv::fuzz
