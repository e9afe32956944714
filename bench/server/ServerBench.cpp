// Measures the application server side by side with what it is built on:
//  1. the round trip of GetReceitaBruta beside a raw loopback round trip of
//     the same request and answer sizes;
//  2. CalculaReceitaBruta over one company with many notes (1,000,000 in five
//     years by default) beside the same monthly sums as one plain SQL query;
//  3. calls per second with 1, 8 and 64 concurrent clients.
// Usage: hlv-server-bench [--notes N] [--seconds S] [--workers N] [--dir DIR]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/LoopbackLines.h"
#include "bench/common/NotesDatabase.h"
#include "server/app/Log.h"
#include "server/logic/CalculationService.h"
#include "server/net/TcpServer.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RpcSession.h"
#include "server/storage/SqliteStore.h"

namespace {

using namespace hlv::server;
using hlv::bench::TLineClient;
using hlv::bench::TRawLineServer;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Stats {
    double median = 0, p99 = 0, mean = 0;
};

Stats Summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Stats s;
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    for (double x : v) s.mean += x;
    s.mean /= static_cast<double>(v.size());
    return s;
}

// A blocking line client on a loopback socket.
std::string Request(int id, const char* method, nlohmann::json params) {
    return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(kReceitaBrutaModule) + "." + method},
                          {"params", std::move(params)}}
               .dump() +
           "\n";
}

// The notes of bench/common/NotesDatabase.h in a new database file.
void BuildDatabase(const std::string& path, long long notes) {
    SqliteStoreProvider provider(SqliteOptions{path});
    auto store = provider.OpenSession();
    store->Transaction(TxKind::Write, [&] { hlv::bench::FillNotes(*store, notes); });
}

double PlainSqlSums(const std::string& path) {
    SqliteDb db(path);
    auto start = Clock::now();
    auto st = db.Prepare(
        "SELECT substr(n.DTLANCTONF, 1, 7), "
        "       sum(CASE WHEN c.IDTIPOOPERREC = 'C' THEN n.VRTOTALNF ELSE 0 END), "
        "       sum(CASE WHEN c.IDTIPOOPERREC = 'D' THEN n.VRTOTALNF ELSE 0 END) "
        "FROM NOTAFISCAL n JOIN TIPOOPERREC c ON c.CDTIPOOPER = n.CDTIPOOPER AND c.CDSIMPLESNACIONAL = ?2 "
        "WHERE n.CDEMPRESA = ?1 AND n.DTLANCTONF >= ?3 GROUP BY 1 ORDER BY 1");
    st.Bind(1, std::string("01")).Bind(2, std::string("00001")).Bind(3, std::string("2022-01-01"));
    int months = 0;
    while (st.Step()) ++months;
    double us = Us(Clock::now() - start);
    if (months != 60) std::fprintf(stderr, "plain SQL answered %d months\n", months);
    return us;
}

void PrintLine(const char* what, const Stats& s) {
    std::printf("  %-34s median %10.1f us   mean %10.1f us   p99 %10.1f us\n", what, s.median, s.mean, s.p99);
}

}  // namespace

int main(int argc, char** argv) {
    long long notes = 1000000;
    double seconds = 2;
    std::size_t workers = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
    fs::path dir = fs::temp_directory_path() / ("hlv-server-bench-" + std::to_string(::getpid()));
    bool ownDir = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--notes") notes = std::stoll(value());
        else if (a == "--seconds") seconds = std::stod(value());
        else if (a == "--workers") workers = static_cast<std::size_t>(std::stoul(value()));
        else if (a == "--dir") dir = value(), ownDir = false;
        else {
            std::printf("Usage: hlv-server-bench [--notes N] [--seconds S] [--workers N] [--dir DIR]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    SetLogSink([](const std::string&) {});  // connection lines would disturb the timing
    fs::create_directories(dir);
    std::string path = (dir / "bench.db").string();
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");

    std::printf("hlv-server benchmark: %lld notes over 60 months, %zu workers, database %s\n", notes, workers,
                path.c_str());
    auto t0 = Clock::now();
    BuildDatabase(path, notes);
    std::printf("  (database built in %.1f s)\n\n", Us(Clock::now() - t0) / 1e6);

    SqliteStoreProvider provider(SqliteOptions{path});
    const std::vector<RemoteModule> modules = {MakeReceitaBrutaModule()};
    ServerConfig config;
    config.port = 0;
    config.workers = workers;
    TcpServer server(config, [&] { return std::make_unique<RpcSession>(modules, provider.OpenSession()); });
    server.Start();
    int port = server.Port();

    // 2 first: it also gives the year of months that 1 and 3 read.
    std::printf("CalculaReceitaBruta over one company with %lld notes in five years\n", notes);
    {
        TLineClient c(port);
        std::string calc = Request(1, "CalculaReceitaBruta", {"01", "2022-01-01", "00001"});
        std::vector<double> calls;
        for (int i = 0; i < 20; ++i) {
            auto start = Clock::now();
            std::string answer = c.RoundTrip(calc);
            calls.push_back(Us(Clock::now() - start));
            if (answer.find("\"ok\":true") == std::string::npos) {
                std::fprintf(stderr, "calculation failed: %s\n", answer.c_str());
                return 1;
            }
        }
        std::vector<double> plain;
        for (int i = 0; i < 3; ++i) plain.push_back(PlainSqlSums(path));
        Stats sc = Summarize(calls);
        Stats sp = Summarize(plain);
        PrintLine("CalculaReceitaBruta (60 months)", sc);
        PrintLine("same sums as one plain SQL query", sp);
        std::printf("  ratio calculation / plain SQL: %.4f (%.0fx faster)\n\n", sc.median / sp.median,
                    sp.median / sc.median);
    }

    std::string year = Request(1, "GetReceitaBruta", {"01", "2024", "00001"});
    std::string answer;
    {
        TLineClient c(port);
        answer = c.RoundTrip(year);
    }
    std::printf("Round trip: GetReceitaBruta of 12 months (request %zu bytes, answer %zu bytes)\n", year.size(),
                answer.size() + 1);
    {
        const int rounds = 5000;
        TLineClient c(port);
        std::vector<double> rpc;
        for (int i = 0; i < 200; ++i) c.RoundTrip(year);
        for (int i = 0; i < rounds; ++i) {
            auto start = Clock::now();
            c.RoundTrip(year);
            rpc.push_back(Us(Clock::now() - start));
        }
        std::vector<double> raw;
        {
            TRawLineServer echo({answer});
            TLineClient r(echo.Port());
            for (int i = 0; i < 200; ++i) r.RoundTrip(year);
            for (int i = 0; i < rounds; ++i) {
                auto start = Clock::now();
                r.RoundTrip(year);
                raw.push_back(Us(Clock::now() - start));
            }
        }
        Stats sr = Summarize(rpc);
        Stats sw = Summarize(raw);
        PrintLine("GetReceitaBruta", sr);
        PrintLine("raw loopback, same sizes", sw);
        std::printf("  ratio GetReceitaBruta / raw: %.2f\n\n", sr.median / sw.median);
    }

    std::printf("Calls per second, GetReceitaBruta, %.1f s each\n", seconds);
    for (int clients : {1, 8, 64}) {
        std::atomic<bool> go{false}, stop{false};
        std::atomic<long long> calls{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t) {
            threads.emplace_back([&] {
                TLineClient c(port);
                while (!go) std::this_thread::yield();
                long long mine = 0;
                while (!stop) {
                    c.RoundTrip(year);
                    ++mine;
                }
                calls += mine;
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all connected
        auto start = Clock::now();
        go = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
        for (auto& t : threads) t.join();
        double elapsed = Us(Clock::now() - start) / 1e6;
        std::printf("  %2d client(s)  %10.0f calls/s\n", clients, static_cast<double>(calls) / elapsed);
    }

    server.Stop();
    server.Wait();
    if (ownDir) fs::remove_all(dir);
    return 0;
}
