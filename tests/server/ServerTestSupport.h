#pragma once
// Small helpers for the server's tests: an in-memory store with a few
// registers, months and notes, and change packets in the screen's layouts.

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/Packet.h"
#include "server/rpc/Layouts.h"
#include "server/storage/SqliteStore.h"

namespace hlv::server::test {

// Company "01" with tables "00001" and "00002"; company "02" with "00001".
// Types: "01" VENDA (S), "02" DEVOLUCAO (E), "03" REMESSA (S), "04" COMPRA (E).
// Table "00001": "01" composes, "02" deducts; "03" and "04" unclassified.
inline void SeedRegisters(IStore& s) {
    s.InsertCompany({"01", "EMPRESA UM LTDA"});
    s.InsertCompany({"02", "EMPRESA DOIS LTDA"});
    s.InsertTable({"01", "00001", "ANEXO I"});
    s.InsertTable({"01", "00002", "ANEXO III"});
    s.InsertTable({"02", "00001", "ANEXO I"});
    s.InsertOperType({"01", "VENDA DE MERCADORIAS", "S"});
    s.InsertOperType({"02", "DEVOLUCAO DE VENDA", "E"});
    s.InsertOperType({"03", "REMESSA PARA CONSERTO", "S"});
    s.InsertOperType({"04", "COMPRA PARA REVENDA", "E"});
    s.InsertClassification({"00001", "01", "C"});
    s.InsertClassification({"00001", "02", "D"});
}

inline std::unique_ptr<SqliteStore> MemoryStore(bool seed = true) {
    auto s = std::make_unique<SqliteStore>(SqliteOptions{":memory:"});
    if (seed) SeedRegisters(*s);
    return s;
}

inline YearMonth YM(int y, int m) { return YearMonth{y, m}; }

inline MonthRow Month(YearMonth ym, const std::string& status, double compose, double deduct, double revenue,
                      double negative, const std::string& manual = "", const std::string& company = "01",
                      const std::string& table = "00001") {
    MonthRow m;
    m.company = company;
    m.table = table;
    m.month = ym;
    m.status = status;
    m.compose = ToCents(compose);
    m.deduct = ToCents(deduct);
    m.revenue = ToCents(revenue);
    m.negative = ToCents(negative);
    m.manual = manual;
    return m;
}

inline void AddNote(IStore& s, const std::string& date, const std::string& type, double value,
                    const std::string& company = "01") {
    static int serial = 0;
    s.InsertNote({company, "0001", std::to_string(++serial), TDateTime::FromIso(date), type, value});
}

// A row in the layout of cdsReceitaBruta.
inline PacketRow MonthPacketRow(const MonthRow& m) {
    return MonthsPacket({m}).rows.front();
}

inline ChangePacket MonthDelta() {
    ChangePacket d;
    d.columns = MonthsColumns();
    return d;
}

// Overwrites the root page of `table` in a closed database file with
// garbage, so that reading the table fails as a damaged database does.
inline void DamageTable(const std::string& file, const std::string& table) {
    std::int64_t page = 0, pageSize = 0;
    {
        SqliteDb db(file);
        {
            auto st = db.Prepare("SELECT rootpage FROM sqlite_schema WHERE name = ?1");
            st.Bind(1, table);
            if (st.Step()) page = st.Int(0);
        }
        pageSize = db.QueryInt("PRAGMA page_size");
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    if (!f || page <= 0) throw std::runtime_error("cannot damage " + file);
    std::string garbage(static_cast<std::size_t>(pageSize), '\xA5');
    std::fseek(f, static_cast<long>((page - 1) * pageSize), SEEK_SET);
    std::fwrite(garbage.data(), 1, garbage.size(), f);
    std::fclose(f);
}

inline ChangePacket TypeDelta() {
    ChangePacket d;
    d.columns = ClassifiedColumns();
    return d;
}

inline PacketRow TypeRow(const std::string& code, const std::string& kind, const std::string& table = "00001") {
    return {Value(code), Value("NOME"), Value("S"), Value(kind), Value(table)};
}

}  // namespace hlv::server::test
