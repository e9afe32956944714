// Measures the application server side by side with what it is built on:
//  1. the round trip of GetReceitaBruta beside a raw loopback round trip of
//     the same request and answer sizes;
//  2. CalculaReceitaBruta over one company with many notes (1,000,000 in five
//     years by default) beside the same monthly sums as one plain SQL query;
//  3. calls per second with 1, 8 and 64 concurrent clients; with 64, beside
//     the same load on a multi-threaded echo server of the same sizes;
//  4. a change of one month (SetReceitaBruta, synchronous = FULL) beside one
//     SQLite commit of the same row alone, and 64 writers on different
//     months beside one writer.
// Each ratio is printed with its goal.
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
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Goal.h"
#include "bench/common/RawLineServer.h"
#include "bench/common/NotesDatabase.h"
#include "server/base/Log.h"
#include "server/logic/CalculationService.h"
#include "server/net/TcpServer.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RpcSession.h"
#include "server/storage/SqliteStore.h"

namespace {

using namespace hlv::server;
using hlv::test::LineConnection;
using hlv::bench::TRawLineServer;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kWriterMonths = 65;  // 64 writers and the plain SQLite commit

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
    store->Transaction(TxKind::Write, [&] {
        hlv::bench::FillNotes(*store, notes);
        // The writers' company: months typed by hand, each the month of its own writer.
        store->InsertCompany({"09", "EMPRESA DAS GRAVAÇÕES LTDA"});
        store->InsertTable({"09", "00001", "ANEXO I - COMÉRCIO"});
        for (int i = 0; i < kWriterMonths; ++i) {
            MonthRow m;
            m.company = "09";
            m.table = "00001";
            m.month = YearMonth{2020 + i / 12, 1 + i % 12};
            m.status = "P";
            m.compose = m.revenue = 10000;
            m.manual = "M";
            store->InsertMonth(m);
        }
    });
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

void PrintRatio(const char* what, double ratio, const char* goal) {
    std::printf("  ratio %s: %.2f%s\n", what, ratio, hlv::bench::GoalText(ratio, goal).c_str());
}

struct Load {
    double callsPerSecond = 0;
    Stats latency;
};

// `clients` threads, each on its own connection, make one call after the
// other for `seconds`; every call's round trip is kept.
Load RunClients(int port, int clients, const std::function<std::string(int client, long long call)>& request,
                const std::function<void(int client, const std::string& answer)>& check, double seconds) {
    std::atomic<bool> go{false}, stop{false};
    std::atomic<int> ready{0};
    std::vector<std::vector<double>> times(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            LineConnection c(port);
            auto& mine = times[static_cast<std::size_t>(t)];
            mine.reserve(1 << 16);
            ++ready;
            while (!go) std::this_thread::yield();
            for (long long i = 0; !stop; ++i) {
                std::string line = request(t, i);
                auto start = Clock::now();
                std::string answer = c.RoundTrip(line);
                mine.push_back(Us(Clock::now() - start));
                if (check) check(t, answer);
            }
        });
    }
    while (ready < clients) std::this_thread::yield();
    auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    double elapsed = Us(Clock::now() - start) / 1e6;
    std::vector<double> all;
    for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
    Load l;
    l.callsPerSecond = static_cast<double>(all.size()) / elapsed;
    l.latency = Summarize(std::move(all));
    return l;
}

// The months of the writers' company as the months answer gives them, by month key.
std::map<std::string, nlohmann::json> WriterRows(int port, nlohmann::json& columns) {
    LineConnection c(port);
    std::map<std::string, nlohmann::json> rows;
    for (int year = 2020; year <= 2020 + (kWriterMonths - 1) / 12; ++year) {
        auto answer = nlohmann::json::parse(c.RoundTrip(Request(1, "GetReceitaBruta", {"09", std::to_string(year), "00001"})));
        const auto& data = answer["result"]["data"];
        columns = data["columns"];
        for (const auto& row : data["rows"]) rows[row[0].get<std::string>().substr(0, 10)] = row;
    }
    if (rows.size() != kWriterMonths) {
        std::fprintf(stderr, "the writers' company has %zu months, not %d: %s\n", rows.size(), kWriterMonths,
                     rows.empty() ? "" : rows.begin()->first.c_str());
        std::exit(1);
    }
    return rows;
}

std::string MonthKey(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-01", 2020 + i / 12, 1 + i % 12);
    return buf;
}

// A change of one month, as the screen sends it: one more cent typed in
// "Compõe Receita", the revenue worked out again.
std::string MonthChange(const nlohmann::json& columns, nlohmann::json& row, int id) {
    nlohmann::json now = row;
    auto cents = [](double v) { return std::round(v * 100 + 1) / 100; };
    now[2] = cents(row[2].get<double>());  // VRRECEITABR
    now[4] = cents(row[4].get<double>());  // VRSALDOCOMPOE
    std::string line = Request(id, "SetReceitaBruta",
                               {{{"columns", columns},
                                 {"inserted", nlohmann::json::array()},
                                 {"deleted", nlohmann::json::array()},
                                 {"modified", {{{"old", row}, {"new", now}}}}}});
    row = std::move(now);
    return line;
}

void CheckAccepted(const std::string& answer) {
    if (answer.find("\"ok\":true") == std::string::npos) {
        std::fprintf(stderr, "a change was refused: %s\n", answer.c_str());
        std::exit(1);
    }
}

// The same row changed by plain SQL, one transaction and one commit each.
Stats PlainCommits(const std::string& path, int rounds) {
    SqliteDb db(path);
    db.Exec("PRAGMA synchronous = FULL");
    std::vector<double> t;
    double compose = 100.0;
    for (int i = 0; i < rounds; ++i) {
        compose += 0.01;
        auto start = Clock::now();
        db.Exec("BEGIN IMMEDIATE");
        db.Prepare("UPDATE RECEITABRUTA SET VRSALDOCOMPOE = ?1, VRRECEITABR = ?1 "
                   "WHERE CDEMPRESA = '09' AND CDSIMPLESNACIONAL = '00001' AND DTREFRECEITABR = ?2")
            .Bind(1, compose)
            .Bind(2, MonthKey(kWriterMonths - 1))
            .Run();
        db.Exec("COMMIT");
        t.push_back(Us(Clock::now() - start));
    }
    return Summarize(std::move(t));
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
        LineConnection c(port);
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
        LineConnection c(port);
        answer = c.RoundTrip(year);
    }
    std::printf("Round trip: GetReceitaBruta of 12 months (request %zu bytes, answer %zu bytes)\n", year.size(),
                answer.size() + 1);
    {
        const int rounds = 5000;
        LineConnection c(port);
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
            LineConnection r(echo.Port());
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
        std::printf("  ratio GetReceitaBruta / raw: %.2f\n", sr.median / sw.median);
        PrintRatio("p50 GetReceitaBruta / raw (one client)", sr.median / sw.median, "<= 1.5");
        PrintRatio("p99 GetReceitaBruta / raw (one client)", sr.p99 / sw.p99, "<= 1.5");
        std::printf("\n");
    }

    auto same = [&](int, long long) { return year; };
    std::printf("Calls per second, GetReceitaBruta, %.1f s each\n", seconds);
    Load at64;
    for (int clients : {1, 8, 64}) {
        Load l = RunClients(port, clients, same, {}, seconds);
        std::printf("  %2d client(s)  %10.0f calls/s   p50 %8.1f us   p99 %8.1f us\n", clients, l.callsPerSecond,
                    l.latency.median, l.latency.p99);
        if (clients == 64) at64 = l;
    }
    {
        TRawLineServer echo({answer}, 64);
        Load e = RunClients(echo.Port(), 64, same, {}, seconds);
        std::printf("  64 client(s) on a multi-threaded echo server of the same sizes  %10.0f calls/s   p50 %8.1f us"
                    "   p99 %8.1f us\n",
                    e.callsPerSecond, e.latency.median, e.latency.p99);
        PrintRatio("calls/s server / echo (64 clients)", at64.callsPerSecond / e.callsPerSecond, ">= 0.6");
        PrintRatio("p99 server / echo (64 clients)", at64.latency.p99 / e.latency.p99, "<= 3");
        std::printf("\n");
    }

    std::printf("Changes: SetReceitaBruta of one month, synchronous = FULL, %.1f s each\n", seconds);
    {
        nlohmann::json columns;
        auto rows = WriterRows(port, columns);
        std::vector<nlohmann::json> mine;
        for (int i = 0; i < 64; ++i) mine.push_back(rows.at(MonthKey(i)));
        auto change = [&](int client, long long call) {
            return MonthChange(columns, mine[static_cast<std::size_t>(client)], static_cast<int>(call % 1000000));
        };
        auto accepted = [](int, const std::string& a) { CheckAccepted(a); };
        Load one = RunClients(port, 1, change, accepted, seconds);
        Stats plain = PlainCommits(path, 200);
        PrintLine("SetReceitaBruta, one writer", one.latency);
        PrintLine("one SQLite commit of the row alone", plain);
        PrintRatio("SetReceitaBruta / one SQLite commit", one.latency.median / plain.median, "<= 1.5");
        Load many = RunClients(port, 64, change, accepted, seconds);
        std::printf("  1 writer %8.0f changes/s   64 writers on different months %8.0f changes/s\n",
                    one.callsPerSecond, many.callsPerSecond);
        PrintRatio("changes/s 64 writers / one writer", many.callsPerSecond / one.callsPerSecond, ">= 4");
    }

    server.Stop();
    server.Wait();
    if (ownDir) fs::remove_all(dir);
    return 0;
}
