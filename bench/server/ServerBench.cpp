// Measures the application server side by side with what it is built on,
// on each store (a SQLite file, and a PostgreSQL database when --pg-state
// names a running cluster), the same calls on both:
//  1. CalculaReceitaBruta over one company with many notes (1,000,000 in five
//     years by default) beside the same monthly sums as one plain SQL query
//     over the notes on the same database;
//  2. the round trip of GetReceitaBruta beside a raw loopback round trip of
//     the same request and answer sizes;
//  3. calls per second with 1, 8 and 64 concurrent clients; with 64, beside
//     the same load on a multi-threaded echo server of the same sizes;
//  4. a change of one month (SetReceitaBruta, committed to disk) beside one
//     plain commit of the same row alone plus a raw loopback round trip of
//     the change's request and answer sizes (and beside the plain commit
//     alone, and the same change run in process through the dispatcher),
//     and 64 writers on different months beside one writer;
//  5. on PostgreSQL, with --server-exe: 64 clients on one hlv-server process
//     beside 64 clients spread over two processes on the same database.
// Each ratio is printed with its goal, then a table of both stores.
// Usage: hlv-server-bench [--notes N] [--seconds S] [--workers N] [--dir DIR]
//                         [--pg-state DIR [--server-exe PATH [--no-pin]]]
//        hlv-server-bench --in-process N [--notes N] [--no-keep]
//        hlv-server-bench --in-process-changes N [--notes N]
// --in-process runs only N GetReceitaBruta calls through the dispatcher on a
// SQLite file, with no socket and no thread: the server's own work per call,
// steady enough to count under `valgrind --tool=callgrind` on a busy machine;
// --in-process-changes the same for N changes of one month, each committed
// alone (the disk's flush included in the time, not in the instructions).
// The calls after the first are answered from memory; --no-keep runs each
// one's query and reads each line with the full JSON parser instead.
//        hlv-server-bench --build-only --dir DIR [--notes N]
//        hlv-server-bench (--reads PORT | --echo-like PORT) [--clients N] [--seconds S] [--line REQUEST]
// --build-only leaves the benchmark's SQLite database (months calculated) in
// DIR/bench.db for an hlv-server started by hand (`--db DIR/bench.db --auth
// none`); --reads then loads that server with GetReceitaBruta from N clients
// and prints the calls made, calls/s and the latencies: a load to watch the
// server under (strace -c, perf) from outside. --echo-like runs the same load
// on the multi-threaded echo server, answering what the server at PORT answers.
// --line sends that request line instead (a call of next to no work shows
// what the network layer itself costs).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/common/Goal.h"
#include "bench/common/RawLineServer.h"
#include "bench/common/NotesDatabase.h"
#include "server/base/Log.h"
#include "server/logic/CalculationService.h"
#include "server/net/TcpServer.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RpcSession.h"
#include "server/storage/PgDb.h"
#include "server/storage/PgStore.h"
#include "server/storage/SqliteStore.h"

namespace {

using namespace hlv::server;
using hlv::test::LineConnection;
using hlv::bench::TRawLineServer;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kWriterMonths = 65;  // 64 writers and the plain commit

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Stats {
    double median = 0, p99 = 0, mean = 0;
};

Stats Summarize(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    for (double x : v) s.mean += x;
    s.mean /= static_cast<double>(v.size());
    return s;
}

std::string Request(int id, const char* method, nlohmann::json params) {
    return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(kReceitaBrutaModule) + "." + method},
                          {"params", std::move(params)}}
               .dump() +
           "\n";
}

std::string MonthKey(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-01", 2020 + i / 12, 1 + i % 12);
    return buf;
}

// What differs between the stores: how the notes are written (one by one or
// in bulk), and the plain SQL the server's calls are measured against.
struct StoreUnderTest {
    std::string name;  // "SQLite", "PostgreSQL"
    std::unique_ptr<IStoreProvider> provider;
    std::function<void(IStore&, long long notes)> writeNotes;
    std::function<double()> plainSums;      // microseconds of the monthly sums as one plain query
    std::function<Stats(int rounds)> plainCommits;  // the writers' row changed and committed alone
};

// The notes of bench/common/NotesDatabase.h and the writers' company.
void BuildDatabase(StoreUnderTest& s, long long notes) {
    auto store = s.provider->OpenSession();
    store->Transaction(TxKind::Write, [&] {
        hlv::bench::FillCatalog(*store);
        s.writeNotes(*store, notes);
        // The writers' company: months typed by hand, each the month of its own writer.
        store->InsertCompany({"09", "EMPRESA DAS GRAVAÇÕES LTDA"});
        store->InsertTable({"09", "00001", "ANEXO I - COMÉRCIO"});
        for (int i = 0; i < kWriterMonths; ++i) {
            MonthRow m;
            m.company = std::string("09");
            m.table = std::string("00001");
            m.month = YearMonth{2020 + i / 12, 1 + i % 12};
            m.status = std::string("P");
            m.compose = m.revenue = 10000;
            m.manual = std::string("M");
            store->InsertMonth(m);
        }
    });
}

// ---------------------------------------------------------------- SQLite

StoreUnderTest SqliteUnderTest(const std::string& path) {
    StoreUnderTest s;
    s.name = "SQLite";
    s.provider = std::make_unique<SqliteStoreProvider>(SqliteOptions{path});
    s.writeNotes = [](IStore& store, long long notes) {
        hlv::bench::ForEachNote(notes, [&store](const Note& n) { store.InsertNote(n); });
    };
    s.plainSums = [path] {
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
    };
    s.plainCommits = [path](int rounds) {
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
    };
    return s;
}

// ---------------------------------------------------------------- PostgreSQL

std::string ReadWhole(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The cluster that tests/pg/pg-cluster.sh started: STATE/conninfo (the
// "postgres" database), STATE/password, STATE/datadir.
struct PgCluster {
    std::string conninfo;
    std::string passwordFile;
    fs::path dataDir;
};

// Notes in bulk, as another program loading the notes table would: one COPY,
// the sums kept by the database's triggers row by row.
void CopyNotes(PgConn& db, long long notes) {
    pg_conn* c = db.Handle();
    auto fail = [c](const char* what) {
        std::fprintf(stderr, "COPY of the notes: %s: %s\n", what, PQerrorMessage(c));
        std::exit(1);
    };
    PGresult* r = PQexec(c, "COPY NOTAFISCAL (CDEMPRESA, CDFILIAL, NRLANCTONF, DTLANCTONF, CDTIPOOPER, VRTOTALNF) "
                            "FROM STDIN");
    if (PQresultStatus(r) != PGRES_COPY_IN) fail("start");
    PQclear(r);
    std::string buf;
    auto flush = [&] {
        if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1) fail("data");
        buf.clear();
    };
    hlv::bench::ForEachNote(notes, [&](const Note& n) {
        const Cents v = ToCents(n.value);
        char amount[32];
        std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(v / 100),
                      static_cast<long long>(v % 100));
        buf += n.company + '\t' + n.branch + '\t' + n.number + '\t' + n.date.ToIso() + '\t' + n.operType + '\t' +
               amount + '\n';
        if (buf.size() > (1u << 20)) flush();
    });
    flush();
    if (PQputCopyEnd(c, nullptr) != 1) fail("end");
    r = PQgetResult(c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) fail("result");
    PQclear(r);
    while ((r = PQgetResult(c)) != nullptr) PQclear(r);
}

StoreUnderTest PgUnderTest(const PgTarget& target) {
    StoreUnderTest s;
    s.name = "PostgreSQL";
    s.provider = std::make_unique<PgStoreProvider>(PgOptions{target});
    s.writeNotes = [](IStore& store, long long notes) { CopyNotes(dynamic_cast<PgStore&>(store).Db(), notes); };
    s.plainSums = [target] {
        PgConn db(target);
        auto start = Clock::now();
        auto rows = db.Query(
            "SELECT to_char(n.DTLANCTONF, 'YYYY-MM'), "
            "       sum(CASE WHEN c.IDTIPOOPERREC = 'C' THEN n.VRTOTALNF ELSE 0 END), "
            "       sum(CASE WHEN c.IDTIPOOPERREC = 'D' THEN n.VRTOTALNF ELSE 0 END) "
            "FROM NOTAFISCAL n JOIN TIPOOPERREC c ON c.CDTIPOOPER = n.CDTIPOOPER AND c.CDSIMPLESNACIONAL = $2::text "
            "WHERE n.CDEMPRESA = $1::text AND n.DTLANCTONF >= $3::timestamp GROUP BY 1 ORDER BY 1",
            {std::string("01"), std::string("00001"), std::string("2022-01-01")});
        double us = Us(Clock::now() - start);
        if (rows.Count() != 60) std::fprintf(stderr, "plain SQL answered %d months\n", rows.Count());
        return us;
    };
    s.plainCommits = [target](int rounds) {
        PgConn db(target);
        std::vector<double> t;
        long long cents = 10000;
        for (int i = 0; i < rounds; ++i) {
            ++cents;
            auto start = Clock::now();
            db.Exec("BEGIN");
            db.Query("UPDATE RECEITABRUTA SET VRSALDOCOMPOE = $1::bigint::numeric / 100, "
                     "VRRECEITABR = $1::bigint::numeric / 100 "
                     "WHERE CDEMPRESA = '09' AND CDSIMPLESNACIONAL = '00001' AND DTREFRECEITABR = $2::date",
                     {std::to_string(cents), MonthKey(kWriterMonths - 1)});
            db.Exec("COMMIT");
            t.push_back(Us(Clock::now() - start));
        }
        return Summarize(std::move(t));
    };
    return s;
}

// ---------------------------------------------------------------- loads

void PrintLine(const char* what, const Stats& s) {
    std::printf("  %-34s median %10.1f us   mean %10.1f us   p99 %10.1f us\n", what, s.median, s.mean, s.p99);
}

void PrintRatio(const std::string& what, double ratio, const char* goal) {
    std::printf("  ratio %s: %.*f%s\n", what.c_str(), ratio < 0.1 ? 4 : 2, ratio,
                goal ? hlv::bench::GoalText(ratio, goal).c_str() : "");
}

struct Load {
    double callsPerSecond = 0;
    Stats latency;
};

// `rounds` round trips of `line` after 200 to warm up.
Stats RoundTrips(LineConnection& c, const std::string& line, int rounds) {
    for (int i = 0; i < 200; ++i) c.RoundTrip(line);
    std::vector<double> t;
    t.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        c.RoundTrip(line);
        t.push_back(Us(Clock::now() - start));
    }
    return Summarize(std::move(t));
}

// The same against a raw loopback server answering `answer`: the network's own share.
Stats RawRoundTrips(const std::string& line, const std::string& answer, int rounds) {
    TRawLineServer echo({answer});
    LineConnection r(echo.Port());
    return RoundTrips(r, line, rounds);
}

// `clients` threads, client t on its own connection to ports[t % size], make
// one call after the other for `seconds`; every call's round trip is kept.
Load RunClients(const std::vector<int>& ports, int clients,
                const std::function<std::string(int client, long long call)>& request,
                const std::function<void(int client, const std::string& answer)>& check, double seconds) {
    std::atomic<bool> go{false}, stop{false};
    std::atomic<int> ready{0};
    std::vector<std::vector<double>> times(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            LineConnection c(ports[static_cast<std::size_t>(t) % ports.size()]);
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

Load RunClients(int port, int clients, const std::function<std::string(int, long long)>& request,
                const std::function<void(int, const std::string&)>& check, double seconds) {
    return RunClients(std::vector<int>{port}, clients, request, check, seconds);
}

// The months of the writers' company as the months answer gives them, by month key.
// A line's answer: through a socket, or from a dispatcher in process.
using Ask = std::function<std::string(const std::string& line)>;

Ask Over(int port) {
    auto c = std::make_shared<LineConnection>(port);
    return [c](const std::string& line) { return c->RoundTrip(line); };
}

Ask InProcess(rpc::Dispatcher& d) {
    return [&d](const std::string& line) {
        return d.HandleLine(std::string_view(line).substr(0, line.size() - 1), rpc::CallContext{}).value_or("");
    };
}

std::map<std::string, nlohmann::json> WriterRows(const Ask& ask, nlohmann::json& columns) {
    std::map<std::string, nlohmann::json> rows;
    for (int year = 2020; year <= 2020 + (kWriterMonths - 1) / 12; ++year) {
        auto answer = nlohmann::json::parse(ask(Request(1, "GetReceitaBruta", {"09", std::to_string(year), "00001"})));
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

// 64 writers, each on its own month of the writers' company, as the month
// rows stand now.
struct Writers {
    nlohmann::json columns;
    std::vector<nlohmann::json> rows;
    nlohmann::json last;  // the month of the plain commit, changed in process
    explicit Writers(const Ask& ask) {
        auto all = WriterRows(ask, columns);
        for (int i = 0; i < 64; ++i) rows.push_back(all.at(MonthKey(i)));
        last = all.at(MonthKey(kWriterMonths - 1));
    }
    std::function<std::string(int, long long)> Change() {
        return [this](int client, long long call) {
            return MonthChange(columns, rows[static_cast<std::size_t>(client)], static_cast<int>(call % 1000000));
        };
    }
};

// `rounds` changes of the plain commit's month, each alone through the
// dispatcher as a long-call thread runs one lone change (HandleWrites of one
// line, committed to disk): the server's work for a change without the
// socket and the threads.
Stats InProcessChanges(rpc::Dispatcher& dispatcher, Writers& w, long long rounds) {
    rpc::CallContext ctx;
    std::vector<double> t;
    for (long long i = 0; i < rounds; ++i) {
        std::string line = MonthChange(w.columns, w.last, static_cast<int>(i % 1000000));
        line.pop_back();  // the newline
        rpc::WriteCall call{line, &ctx};
        auto start = Clock::now();
        dispatcher.HandleWrites(std::span<rpc::WriteCall>(&call, 1));
        t.push_back(Us(Clock::now() - start));
        CheckAccepted(call.answer.value_or(""));
    }
    return Summarize(std::move(t));
}

// What one store gave, for the table of both.
struct Results {
    Stats calc, plainSums, rpc, raw, plainCommit, changeRaw, inProcessChange;
    Load clients[3];  // 1, 8, 64
    Load echo64, oneWriter, manyWriters;
};

Results RunSuite(StoreUnderTest& s, std::size_t workers, double seconds, long long notes) {
    Results res;
    const std::vector<RemoteModule> modules = {MakeReceitaBrutaModule()};
    ServerConfig config;
    config.port = 0;
    config.workers = workers;
    TcpServer server(config, [&] { return std::make_unique<RpcSession>(modules, s.provider->OpenSession()); });
    server.Start();
    int port = server.Port();
    const std::string& n = s.name;

    // 1 first: it also gives the year of months that 2 and 3 read.
    std::printf("[%s] CalculaReceitaBruta over one company with %lld notes in five years\n", n.c_str(), notes);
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
                std::exit(1);
            }
        }
        std::vector<double> plain;
        for (int i = 0; i < 3; ++i) plain.push_back(s.plainSums());
        res.calc = Summarize(calls);
        res.plainSums = Summarize(plain);
        PrintLine("CalculaReceitaBruta (60 months)", res.calc);
        PrintLine("same sums as one plain SQL query", res.plainSums);
        // The calculation reads the per-month sums that the store keeps as
        // notes are written; the plain query reads every note.
        PrintRatio(n + " calculation / plain SQL", res.calc.median / res.plainSums.median,
                   n == "PostgreSQL" ? "<= 0.05" : nullptr);
        std::printf("\n");
    }

    // The hot path's goals are set for the default store; on PostgreSQL the
    // same ratios are printed to compare, each call paying its database's
    // round trips.
    auto hot = [&n](const char* goal) { return n == "SQLite" ? goal : nullptr; };
    std::string year = Request(1, "GetReceitaBruta", {"01", "2024", "00001"});
    std::string answer;
    {
        LineConnection c(port);
        answer = c.RoundTrip(year);
    }
    std::printf("[%s] Round trip: GetReceitaBruta of 12 months (request %zu bytes, answer %zu bytes)\n", n.c_str(),
                year.size(), answer.size() + 1);
    {
        const int rounds = 5000;
        LineConnection c(port);
        res.rpc = RoundTrips(c, year, rounds);
        res.raw = RawRoundTrips(year, answer, rounds);
        PrintLine("GetReceitaBruta", res.rpc);
        PrintLine("raw loopback, same sizes", res.raw);
        PrintRatio(n + " p50 GetReceitaBruta / raw (one client)", res.rpc.median / res.raw.median, hot("<= 1.5"));
        PrintRatio(n + " p99 GetReceitaBruta / raw (one client)", res.rpc.p99 / res.raw.p99, hot("<= 1.5"));
        std::printf("\n");
    }

    auto same = [&](int, long long) { return year; };
    std::printf("[%s] Calls per second, GetReceitaBruta, %.1f s each\n", n.c_str(), seconds);
    const int counts[3] = {1, 8, 64};
    for (int i = 0; i < 3; ++i) {
        res.clients[i] = RunClients(port, counts[i], same, {}, seconds);
        std::printf("  %2d client(s)  %10.0f calls/s   p50 %8.1f us   p99 %8.1f us\n", counts[i],
                    res.clients[i].callsPerSecond, res.clients[i].latency.median, res.clients[i].latency.p99);
    }
    {
        TRawLineServer echo({answer}, 64);
        res.echo64 = RunClients(echo.Port(), 64, same, {}, seconds);
        std::printf("  64 client(s) on a multi-threaded echo server of the same sizes  %10.0f calls/s   p50 %8.1f us"
                    "   p99 %8.1f us\n",
                    res.echo64.callsPerSecond, res.echo64.latency.median, res.echo64.latency.p99);
        PrintRatio(n + " calls/s server / echo (64 clients)", res.clients[2].callsPerSecond / res.echo64.callsPerSecond,
                   hot(">= 0.6"));
        PrintRatio(n + " p99 server / echo (64 clients)", res.clients[2].latency.p99 / res.echo64.latency.p99,
                   hot("<= 3"));
        std::printf("\n");
    }

    std::printf("[%s] Changes: SetReceitaBruta of one month, each committed to disk, %.1f s each\n", n.c_str(), seconds);
    {
        Writers w(Over(port));
        std::string anAnswer;  // one writer: one answer at a time
        auto accepted = [](int, const std::string& a) { CheckAccepted(a); };
        res.oneWriter = RunClients(
            port, 1, w.Change(), [&anAnswer](int, const std::string& a) { CheckAccepted(anAnswer = a); }, seconds);
        {
            auto session = s.provider->OpenSession();
            rpc::Dispatcher dispatcher(modules, *session);
            res.inProcessChange = InProcessChanges(dispatcher, w, 200);
        }
        res.plainCommit = s.plainCommits(200);
        // The network a change crosses: a raw round trip of a change's request and answer sizes.
        nlohmann::json sampleRow = w.rows[0];
        std::string changeLine = MonthChange(w.columns, sampleRow, 1);
        res.changeRaw = RawRoundTrips(changeLine, anAnswer, 2000);
        std::printf("  (a change's request %zu bytes, its answer %zu bytes)\n", changeLine.size(), anAnswer.size() + 1);
        PrintLine("SetReceitaBruta, one writer", res.oneWriter.latency);
        PrintLine("one plain commit of the row alone", res.plainCommit);
        PrintLine("raw loopback, a change's sizes", res.changeRaw);
        PrintLine("SetReceitaBruta in process", res.inProcessChange);
        // The change's round trip crosses the loopback; the plain commit does not.
        PrintRatio(n + " SetReceitaBruta / (one plain commit + raw round trip)",
                   res.oneWriter.latency.median / (res.plainCommit.median + res.changeRaw.median), hot("<= 1.5"));
        PrintRatio(n + " SetReceitaBruta / one plain commit (round trip includes the network)",
                   res.oneWriter.latency.median / res.plainCommit.median, hot("<= 1.5"));
        PrintRatio(n + " SetReceitaBruta in process (dispatcher, no socket) / one plain commit",
                   res.inProcessChange.median / res.plainCommit.median, nullptr);
        res.manyWriters = RunClients(port, 64, w.Change(), accepted, seconds);
        std::printf("  1 writer %8.0f changes/s   64 writers on different months %8.0f changes/s\n",
                    res.oneWriter.callsPerSecond, res.manyWriters.callsPerSecond);
        PrintRatio(n + " changes/s 64 writers / one writer",
                   res.manyWriters.callsPerSecond / res.oneWriter.callsPerSecond, hot(">= 4"));
        std::printf("\n");
    }
    server.Stop();
    server.Wait();
    return res;
}

// ---------------------------------------------------------------- two server processes

std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) cpus.push_back(i);
    return cpus;
}

bool Pin(pid_t pid, const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

std::string CpuList(const std::vector<int>& cpus) {
    return cpus.empty() ? "-" : std::to_string(cpus.front()) + "-" + std::to_string(cpus.back());
}

// The fields of /proc/PID/stat after the command's name, from the state on (field 3).
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::vector<std::string> fields;
    auto close = line.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(line.substr(close + 2));
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// CPU time a process has used so far (user and system), in seconds.
double ProcessCpuSeconds(pid_t pid) {
    auto f = StatFields(pid);
    if (f.size() < 13) return 0;
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));  // fields 14, 15
}

pid_t Postmaster(const fs::path& dataDir) {
    std::ifstream pidFile(dataDir / "db" / "postmaster.pid");
    long pid = 0;
    return pidFile >> pid && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// The postmaster and the processes it started (the backends of the open connections).
std::vector<pid_t> ClusterProcesses(pid_t postmaster) {
    std::vector<pid_t> out;
    if (postmaster <= 0) return out;
    out.push_back(postmaster);
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto f = StatFields(static_cast<pid_t>(std::stol(name)));
        if (f.size() > 1 && std::stol(f[1]) == postmaster) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

double ClusterCpuSeconds(pid_t postmaster) {
    double total = 0;
    for (pid_t p : ClusterProcesses(postmaster)) total += ProcessCpuSeconds(p);
    return total;
}

// The cluster's processes now; backends that start later are forked by the
// postmaster and keep its CPUs.
bool PinCluster(pid_t postmaster, const std::vector<int>& cpus) {
    auto all = ClusterProcesses(postmaster);
    bool ok = !all.empty();
    for (pid_t p : all) ok = Pin(p, cpus) && ok;
    return ok;
}

// One hlv-server process on the database, on a free loopback port, kept to `cpus`.
class ServerProcess {
public:
    ServerProcess(const std::string& exe, const PgTarget& target, const std::string& passwordFile,
                  std::size_t workers, const std::vector<int>& cpus, const fs::path& log) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!cpus.empty()) Pin(0, cpus);
            ::dup2(out[1], STDOUT_FILENO);
            int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (logFd >= 0) ::dup2(logFd, STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string w = std::to_string(workers);
            const char* argv[] = {exe.c_str(), "--db-url", target.conninfo.c_str(), "--db-password-file",
                                  passwordFile.c_str(), "--listen", "127.0.0.1:0", "--auth", "none", "--workers",
                                  w.c_str(), nullptr};
            ::execv(exe.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        while (text.find('\n') == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            char buf[256];
            ssize_t n = ::poll(&p, 1, 60000) > 0 ? ::read(out[0], buf, sizeof buf) : 0;
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        auto colon = text.rfind(':', text.find('\n'));
        if (text.rfind("listening ", 0) != 0 || colon == std::string::npos) {
            std::fprintf(stderr, "%s did not start on the PostgreSQL database; its log:\n%s\n", exe.c_str(),
                         ReadWhole(log).c_str());
            Stop();
            std::exit(1);
        }
        port_ = std::stoi(text.substr(colon + 1));
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    double CpuSeconds() const { return ProcessCpuSeconds(pid_); }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct TwoProcesses {
    Load readsOne, readsTwo, writesOne, writesTwo;
};

TwoProcesses RunTwoProcesses(const std::string& exe, const PgTarget& target, const PgCluster& cluster,
                             std::size_t workers, double seconds, bool pin, const fs::path& dir) {
    TwoProcesses r;
    const std::vector<int> cpus = AllowedCpus();
    std::vector<int> a, b, rest;
    const std::size_t k = cpus.size() / 4;
    const bool pinned = pin && cpus.size() >= 8;
    const pid_t postmaster = Postmaster(cluster.dataDir);
    if (pinned) {
        a.assign(cpus.begin(), cpus.begin() + static_cast<long>(k));
        b.assign(cpus.begin() + static_cast<long>(k), cpus.begin() + static_cast<long>(2 * k));
        rest.assign(cpus.begin() + static_cast<long>(2 * k), cpus.end());
    }
    std::printf("[PostgreSQL] Two hlv-server processes on one database, %zu workers each, %.1f s each\n", workers,
                seconds);
    if (pinned) {
        bool clusterPinned = PinCluster(postmaster, rest);
        Pin(0, rest);  // this thread, and so the client threads it starts
        std::printf("  each server kept to CPUs of its own, as on a machine of its own: %s and %s; "
                    "PostgreSQL%s and the clients on %s\n",
                    CpuList(a).c_str(), CpuList(b).c_str(), clusterPinned ? "" : " (could not be kept there)",
                    CpuList(rest).c_str());
    } else {
        std::printf("  %s: the two servers, PostgreSQL and the clients share all %zu CPUs, so the ratio below "
                    "shows the machine's limit rather than the database's\n",
                    pin ? "too few CPUs to give each server its own" : "--no-pin", cpus.size());
    }
    {
        ServerProcess one(exe, target, cluster.passwordFile, workers, a, dir / "server-1.log");
        ServerProcess two(exe, target, cluster.passwordFile, workers, b, dir / "server-2.log");
        std::string year = Request(1, "GetReceitaBruta", {"01", "2024", "00001"});
        auto same = [&](int, long long) { return year; };
        // Over a load, how many CPUs the servers and PostgreSQL kept busy:
        // what limited the calls per second.
        struct Busy {
            double servers = 0, database = 0;
        };
        auto busy = [&](const std::function<Load()>& run, Load& into) {
            const double servers = one.CpuSeconds() + two.CpuSeconds();
            const double database = ClusterCpuSeconds(postmaster);
            auto start = Clock::now();
            into = run();
            const double elapsed = Us(Clock::now() - start) / 1e6;
            return Busy{(one.CpuSeconds() + two.CpuSeconds() - servers) / elapsed,
                        (ClusterCpuSeconds(postmaster) - database) / elapsed};
        };
        const Busy cpusOne = busy([&] { return RunClients(one.Port(), 64, same, {}, seconds); }, r.readsOne);
        const Busy cpusTwo =
            busy([&] { return RunClients({one.Port(), two.Port()}, 64, same, {}, seconds); }, r.readsTwo);
        for (auto [what, l, cpu] : {std::tuple{"on one process    ", r.readsOne, cpusOne},
                                  std::tuple{"over two processes", r.readsTwo, cpusTwo}})
            std::printf("  GetReceitaBruta, 64 clients %s %10.0f calls/s   p50 %8.1f us   p99 %8.1f us"
                        "   CPUs busy: servers %.1f, PostgreSQL %.1f\n",
                        what, l.callsPerSecond, l.latency.median, l.latency.p99, cpu.servers, cpu.database);
        PrintRatio("PostgreSQL calls/s two processes / one (64 clients)",
                   r.readsTwo.callsPerSecond / r.readsOne.callsPerSecond, ">= 1.6");

        auto accepted = [](int, const std::string& answer) { CheckAccepted(answer); };
        {
            Writers w(Over(one.Port()));
            r.writesOne = RunClients(one.Port(), 64, w.Change(), accepted, seconds);
        }
        {
            Writers w(Over(one.Port()));
            r.writesTwo = RunClients({one.Port(), two.Port()}, 64, w.Change(), accepted, seconds);
        }
        std::printf("  SetReceitaBruta, 64 writers on one process       %10.0f changes/s   p50 %8.1f us\n",
                    r.writesOne.callsPerSecond, r.writesOne.latency.median);
        std::printf("  SetReceitaBruta, 64 writers over two processes   %10.0f changes/s   p50 %8.1f us\n",
                    r.writesTwo.callsPerSecond, r.writesTwo.latency.median);
        // Every change holds the database's one writer lock to its commit,
        // whichever server it came through: a second server adds no writes.
        PrintRatio("PostgreSQL changes/s two processes / one (64 writers)",
                   r.writesTwo.callsPerSecond / r.writesOne.callsPerSecond, nullptr);
        std::printf("\n");
    }
    if (pinned) {
        Pin(0, cpus);
        PinCluster(postmaster, cpus);
    }
    return r;
}

// ---------------------------------------------------------------- the table of both

void PrintTable(const std::vector<std::pair<std::string, Results>>& all) {
    std::printf("The same calls on both stores\n  %-46s", "");
    for (const auto& [name, r] : all) std::printf("%14s", name.c_str());
    std::printf("\n");
    auto row = [&](const char* what, const std::function<double(const Results&)>& f, const char* unit) {
        std::printf("  %-46s", what);
        for (const auto& entry : all) std::printf("%14.1f", f(entry.second));
        std::printf("  %s\n", unit);
    };
    row("CalculaReceitaBruta, 60 months (median)", [](const Results& r) { return r.calc.median; }, "us");
    row("the same sums by plain SQL over the notes", [](const Results& r) { return r.plainSums.median; }, "us");
    row("GetReceitaBruta round trip, one client (p50)", [](const Results& r) { return r.rpc.median; }, "us");
    row("GetReceitaBruta round trip, one client (p99)", [](const Results& r) { return r.rpc.p99; }, "us");
    row("GetReceitaBruta, 1 client", [](const Results& r) { return r.clients[0].callsPerSecond; }, "calls/s");
    row("GetReceitaBruta, 8 clients", [](const Results& r) { return r.clients[1].callsPerSecond; }, "calls/s");
    row("GetReceitaBruta, 64 clients", [](const Results& r) { return r.clients[2].callsPerSecond; }, "calls/s");
    row("GetReceitaBruta, 64 clients (p99)", [](const Results& r) { return r.clients[2].latency.p99; }, "us");
    row("SetReceitaBruta, one writer (median)", [](const Results& r) { return r.oneWriter.latency.median; }, "us");
    row("one plain commit of the row (median)", [](const Results& r) { return r.plainCommit.median; }, "us");
    row("raw round trip of a change's sizes (median)", [](const Results& r) { return r.changeRaw.median; }, "us");
    row("SetReceitaBruta in process (median)", [](const Results& r) { return r.inProcessChange.median; }, "us");
    row("SetReceitaBruta, 1 writer", [](const Results& r) { return r.oneWriter.callsPerSecond; }, "changes/s");
    row("SetReceitaBruta, 64 writers", [](const Results& r) { return r.manyWriters.callsPerSecond; }, "changes/s");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    long long notes = 1000000;
    double seconds = 2;
    std::size_t workers = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
    fs::path dir = fs::temp_directory_path() / ("hlv-server-bench-" + std::to_string(::getpid()));
    bool ownDir = true;
    std::string pgState, serverExe;
    bool pin = true;
    long long inProcess = 0;
    long long inProcessChanges = 0;
    bool buildOnly = false;
    bool noKeep = false;
    int readsPort = -1;
    int readClients = 1;
    int echoLike = 0;
    std::string readLine;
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
        else if (a == "--pg-state") pgState = value();
        else if (a == "--server-exe") serverExe = value();
        else if (a == "--no-pin") pin = false;
        else if (a == "--in-process") inProcess = std::stoll(value());
        else if (a == "--in-process-changes") inProcessChanges = std::stoll(value());
        else if (a == "--build-only") buildOnly = true;
        else if (a == "--no-keep") noKeep = true;
        else if (a == "--reads") readsPort = std::stoi(value());
        else if (a == "--clients") readClients = std::stoi(value());
        else if (a == "--echo-like") echoLike = std::stoi(value());
        else if (a == "--line") readLine = value();
        else {
            std::printf("Usage: hlv-server-bench [--notes N] [--seconds S] [--workers N] [--dir DIR]\n"
                        "                        [--pg-state DIR [--server-exe PATH [--no-pin]]]\n"
                        "       hlv-server-bench --in-process N [--notes N] [--no-keep]\n"
                        "       hlv-server-bench --in-process-changes N [--notes N]\n"
                        "       hlv-server-bench --build-only --dir DIR [--notes N]\n"
                        "       hlv-server-bench (--reads PORT | --echo-like PORT) [--clients N] [--seconds S]\n"
                        "                        [--line REQUEST]\n"
                        "--pg-state: the state folder of tests/pg/pg-cluster.sh start; the same calls then run\n"
                        "on a PostgreSQL database of that cluster too, and with --server-exe on two hlv-server\n"
                        "processes sharing it, each kept to a quarter of the CPUs (not with --no-pin).\n");
            return a == "--help" ? 0 : 2;
        }
    }
    SetLogSink([](const std::string&) {});  // connection lines would disturb the timing
    if (readsPort > 0 || echoLike > 0) {
        std::string year = readLine.empty() ? Request(1, "GetReceitaBruta", {"01", "2024", "00001"}) : readLine + "\n";
        auto same = [&](int, long long) { return year; };
        Load l;
        if (echoLike > 0) {
            // The echo server answering what that server answers.
            std::string answer;
            {
                LineConnection c(echoLike);
                answer = c.RoundTrip(year);
            }
            TRawLineServer echo({answer}, readClients);
            l = RunClients(echo.Port(), readClients, same, {}, seconds);
        } else {
            l = RunClients(readsPort, readClients, same, {}, seconds);
        }
        std::printf("%d client(s): %.0f calls in %.1f s, %.0f calls/s   p50 %.1f us   p99 %.1f us\n", readClients,
                    l.callsPerSecond * seconds, seconds, l.callsPerSecond, l.latency.median, l.latency.p99);
        if (ownDir) fs::remove_all(dir);
        return 0;
    }
    fs::create_directories(dir);
    std::string path = (dir / "bench.db").string();
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");

    if (inProcess > 0 || buildOnly || inProcessChanges > 0) {
        StoreUnderTest sqlite = SqliteUnderTest(path);
        BuildDatabase(sqlite, notes);
        auto store = sqlite.provider->OpenSession();
        const std::vector<RemoteModule> modules = {MakeReceitaBrutaModule()};
        rpc::DispatchLimits limits;
        if (noKeep) limits.keptAnswerBytes = 0, limits.readSimpleRequests = false;
        rpc::Dispatcher dispatcher(modules, *store, limits);
        // The months the calculation writes are the year's answer, as in the suite.
        dispatcher.HandleLine(Request(1, "CalculaReceitaBruta", {"01", "2022-01-01", "00001"}), rpc::CallContext{});
        if (buildOnly) {
            std::printf("%s: %lld notes, months calculated\n", path.c_str(), notes);
            return 0;
        }
        if (inProcessChanges > 0) {
            Writers w(InProcess(dispatcher));
            Stats t = InProcessChanges(dispatcher, w, inProcessChanges);
            std::printf("SetReceitaBruta in process: %lld changes, each committed alone: median %.1f us, mean %.1f us\n",
                        inProcessChanges, t.median, t.mean);
            if (ownDir) fs::remove_all(dir);
            return 0;
        }
        std::string line = Request(1, "GetReceitaBruta", {"01", "2024", "00001"});
        line.pop_back();  // the newline
        std::size_t bytes = 0;
        auto start = Clock::now();
        for (long long i = 0; i < inProcess; ++i) bytes += dispatcher.HandleLine(line, rpc::CallContext{})->size();
        double us = Us(Clock::now() - start);
        std::printf("GetReceitaBruta in process%s: %lld calls, %.2f us each, %zu bytes answered each\n",
                    noKeep ? " (nothing kept, full parser)" : "", inProcess, us / static_cast<double>(inProcess),
                    bytes / static_cast<std::size_t>(inProcess));
        if (ownDir) fs::remove_all(dir);
        return 0;
    }

    std::vector<std::pair<std::string, Results>> all;
    std::printf("hlv-server benchmark: %lld notes over 60 months, %zu workers\n\n", notes, workers);
    {
        StoreUnderTest sqlite = SqliteUnderTest(path);
        auto t0 = Clock::now();
        BuildDatabase(sqlite, notes);
        std::printf("[SQLite] database %s built in %.1f s\n\n", path.c_str(), Us(Clock::now() - t0) / 1e6);
        all.emplace_back(sqlite.name, RunSuite(sqlite, workers, seconds, notes));
    }

    if (!pgState.empty()) {
        const fs::path state = pgState;
        if (fs::exists(state / "unavailable")) {
            std::printf("[PostgreSQL] skipped: %s\n\n", ReadWhole(state / "unavailable").c_str());
        } else {
            PgCluster cluster{ReadWhole(state / "conninfo"), (state / "password").string(),
                              ReadWhole(state / "datadir")};
            PgTarget admin{cluster.conninfo, ReadWhole(cluster.passwordFile)};
            const std::string name = "hlv_bench_" + std::to_string(::getpid());
            PgConn adminDb(admin);
            adminDb.Exec("SET client_min_messages = warning");  // no notice for a database not there
            adminDb.Exec("DROP DATABASE IF EXISTS " + name);
            adminDb.Exec("CREATE DATABASE " + name);
            // The later keyword wins in a libpq connection string.
            PgTarget target{cluster.conninfo + " dbname=" + name, admin.password};
            {
                StoreUnderTest pg = PgUnderTest(target);
                auto t0 = Clock::now();
                BuildDatabase(pg, notes);
                PgConn(target).Exec("VACUUM ANALYZE");
                std::printf("[PostgreSQL] database %s (%s) built in %.1f s, the per-month sums by the triggers\n\n",
                            name.c_str(), DescribeConnInfo(target.conninfo).c_str(), Us(Clock::now() - t0) / 1e6);
                all.emplace_back(pg.name, RunSuite(pg, workers, seconds, notes));
            }
            if (!serverExe.empty()) RunTwoProcesses(serverExe, target, cluster, workers, seconds, pin, dir);
            adminDb.Exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        }
    }

    PrintTable(all);
    if (ownDir) fs::remove_all(dir);
    return 0;
}
