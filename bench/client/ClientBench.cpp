// The client's loading of a large list: SetData of a 10,000-row packet into a
// data set declared as the screen's months list (nine fields, sorted by
// month), beside parsing the same JSON text alone. Prints the ratios.
// Usage: hlv-client-bench [Google Benchmark options]

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/common/RatioReport.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Packet.h"

namespace {

constexpr int kRows = 10000;

// Rows as the server answers GetReceitaBruta, in its column order, over
// ten companies' worth of months in scrambled order (so sorting has work).
const std::string& PacketText() {
    static const std::string text = [] {
        hlv::DataPacket p;
        p.columns = {{"DTREFRECEITABR", hlv::TFieldType::ftDateTime, 0}, {"IDSTATUSMES", hlv::TFieldType::ftString, 1},
                     {"VRRECEITABR", hlv::TFieldType::ftFloat, 0},      {"CDEMPRESA", hlv::TFieldType::ftString, 2},
                     {"VRSALDOCOMPOE", hlv::TFieldType::ftFloat, 0},    {"VRSALDODEDUZ", hlv::TFieldType::ftFloat, 0},
                     {"VRSALDONEGMES", hlv::TFieldType::ftFloat, 0},    {"IDINFMANUAL", hlv::TFieldType::ftString, 1},
                     {"CDSIMPLESNACIONAL", hlv::TFieldType::ftString, 5}};
        std::uint32_t x = 12345;
        for (int i = 0; i < kRows; ++i) {
            x = x * 1103515245u + 12345u;
            int month = static_cast<int>((x >> 8) % 12000);  // a thousand years of months
            double compose = static_cast<double>((x >> 4) % 10000000) / 100.0;
            double deduct = static_cast<double>((x >> 12) % 1000000) / 100.0;
            p.rows.push_back({hlv::TDateTime::Encode(1000 + month / 12, 1 + month % 12, 1),
                              hlv::Value(i % 3 == 0 ? "B" : "C"), compose > deduct ? compose - deduct : 0.0,
                              hlv::Value("01"), compose, deduct, compose > deduct ? 0.0 : deduct - compose,
                              i % 2 ? hlv::Value("M") : hlv::Value(), hlv::Value("00001")});
        }
        return hlv::EncodeDataPacket(p);
    }();
    return text;
}

void Declare(hlv::TClientDataSet& cds) {
    cds.AddField("DTREFRECEITABR", hlv::TFieldType::ftDateTime);
    cds.AddField("IDSTATUSMES", hlv::TFieldType::ftString, 1);
    cds.AddField("VRRECEITABR", hlv::TFieldType::ftFloat);
    cds.AddField("CDEMPRESA", hlv::TFieldType::ftString, 2);
    cds.AddField("VRSALDOCOMPOE", hlv::TFieldType::ftFloat);
    cds.AddField("VRSALDODEDUZ", hlv::TFieldType::ftFloat);
    cds.AddField("VRSALDONEGMES", hlv::TFieldType::ftFloat);
    cds.AddField("IDINFMANUAL", hlv::TFieldType::ftString, 1);
    cds.AddField("CDSIMPLESNACIONAL", hlv::TFieldType::ftString, 5);
    cds.AddIndex("cdsReceitaBrutaIndex1", "DTREFRECEITABR");
    cds.SetIndexName("cdsReceitaBrutaIndex1");
}

void ParseJsonAlone(benchmark::State& state) {
    const std::string& text = PacketText();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void DecodePacket(benchmark::State& state) {
    const std::string& text = PacketText();
    for (auto _ : state) benchmark::DoNotOptimize(hlv::DecodeDataPacket(text));
}

void SetDataOnly(benchmark::State& state) {
    const hlv::DataPacket packet = hlv::DecodeDataPacket(PacketText());
    hlv::TClientDataSet cds(nullptr, "cdsReceitaBruta");
    Declare(cds);
    for (auto _ : state) cds.SetData(packet);
    if (cds.RecordCount() != kRows) state.SkipWithError("SetData lost rows");
}

void DecodeAndSetData(benchmark::State& state) {
    const std::string& text = PacketText();
    hlv::TClientDataSet cds(nullptr, "cdsReceitaBruta");
    Declare(cds);
    for (auto _ : state) cds.SetData(hlv::DecodeDataPacket(text));
    if (cds.RecordCount() != kRows) state.SkipWithError("SetData lost rows");
}

BENCHMARK(ParseJsonAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePacket)->Unit(benchmark::kMillisecond);
BENCHMARK(SetDataOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeAndSetData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("10,000-row months packet: %zu bytes of JSON\n", PacketText().size());
    std::fflush(stdout);  // before the library's own header on standard error
    auto& r = hlv::bench::RunAll(argc, argv);
    r.PrintRatios("Ratios (same run):",
                  {{"DecodeAndSetData", "ParseJsonAlone", "client's whole load (decode + SetData) / parse alone", "<= 1.5"},
                   {"SetDataOnly", "ParseJsonAlone", "SetData of the decoded packet / parse alone"},
                   {"DecodePacket", "ParseJsonAlone", "packet decoding (parse + checks) / parse alone"}});
    return 0;
}
