#pragma once
// The benchmarks' notes: `notes` posted notes of company "01" over the five
// years 2022 to 2026, most of type "01" (composes), some "02" (deducts) and
// "03" (unclassified), with a fixed seed so every run builds the same data.
// The company, its table "00001" and the three types are written too.

#include "server/storage/Store.h"

namespace hlv::bench {

// The company, its table and the three types with their classifications.
inline void FillCatalog(server::IStore& store) {
    using namespace hlv::server;
    store.InsertCompany({"01", "EMPRESA DO BENCHMARK LTDA"});
    store.InsertTable({"01", "00001", "ANEXO I - COMÉRCIO"});
    store.InsertOperType({"01", "VENDA DE MERCADORIAS", "S"});
    store.InsertOperType({"02", "DEVOLUÇÃO DE VENDA", "E"});
    store.InsertOperType({"03", "REMESSA PARA CONSERTO", "S"});
    store.InsertClassification({"00001", "01", "C"});
    store.InsertClassification({"00001", "02", "D"});
}

// Each of the `notes` notes in turn, the same ones on every run.
template <class Fn>
void ForEachNote(long long notes, Fn&& fn) {
    using namespace hlv::server;
    std::uint64_t x = 88172645463325252ULL;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (long long i = 0; i < notes; ++i) {
        long long month = i * 60 / notes;  // spread evenly over 60 months
        std::uint64_t r = next();
        Note n;
        n.company = "01";
        n.branch = "000" + std::to_string(1 + r % 4);
        n.number = std::to_string(i + 1);
        n.date = hlv::TDateTime::Encode(2022 + static_cast<int>(month / 12), 1 + static_cast<int>(month % 12),
                                        1 + static_cast<int>((r >> 8) % 28));
        int kind = static_cast<int>((r >> 16) % 10);
        n.operType = kind < 8 ? "01" : kind < 9 ? "02" : "03";
        n.value = static_cast<double>((r >> 24) % 500000 + 100) / 100.0;
        fn(n);
    }
}

inline void FillNotes(server::IStore& store, long long notes) {
    FillCatalog(store);
    ForEachNote(notes, [&store](const server::Note& n) { store.InsertNote(n); });
}

}  // namespace hlv::bench
