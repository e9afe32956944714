#pragma once
// The tests' PostgreSQL: the throwaway cluster that tests/pg/pg-cluster.sh
// started for this ctest run (its state folder in HLV_PG_TEST_STATE), and a
// fresh database on it for each test, dropped at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "server/storage/PgDb.h"
#include "server/storage/PgStore.h"

namespace hlv::server::test {

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Why the PostgreSQL tests cannot run here; nullopt when they can.
inline std::optional<std::string> PgUnavailable() {
    const char* state = std::getenv("HLV_PG_TEST_STATE");
    if (!state || !*state) return "HLV_PG_TEST_STATE is not set (run the tests through ctest, which starts the cluster)";
    std::string dir = state;
    if (std::ifstream(dir + "/unavailable")) return ReadWhole(dir + "/unavailable");
    if (!std::ifstream(dir + "/conninfo")) return "no PostgreSQL test cluster in " + dir + " (its start failed)";
    return std::nullopt;
}

// The cluster's administrator connection: conninfo of the "postgres" database.
inline PgTarget PgAdminTarget() {
    std::string dir = std::getenv("HLV_PG_TEST_STATE");
    return PgTarget{ReadWhole(dir + "/conninfo"), ReadWhole(dir + "/password")};
}

inline std::string PgPasswordFile() { return std::string(std::getenv("HLV_PG_TEST_STATE")) + "/password"; }

// A database of its own for one test.
class PgTestDb {
public:
    PgTestDb() : admin_(PgAdminTarget()) {
        static std::atomic<int> serial{0};
        // Our own digits only: identifiers cannot be bound parameters.
        name_ = "hlv_t" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        admin_.Exec("CREATE DATABASE " + name_);
    }
    ~PgTestDb() {
        try {
            admin_.Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    PgTestDb(const PgTestDb&) = delete;
    PgTestDb& operator=(const PgTestDb&) = delete;

    const std::string& Name() const { return name_; }
    PgTarget Target() const {
        PgTarget t = PgAdminTarget();
        t.conninfo = t.conninfo.substr(0, t.conninfo.find("dbname=")) + "dbname=" + name_ + " user=hlv";
        return t;
    }
    // The same as a URI, the form an administrator gives hlv-server.
    std::string Conninfo() const { return Target().conninfo; }
    PgConn& Admin() { return admin_; }

private:
    PgConn admin_;
    std::string name_;
};

}  // namespace hlv::server::test

#define HLV_SKIP_WITHOUT_POSTGRES()                                                      \
    do {                                                                                 \
        if (auto why = ::hlv::server::test::PgUnavailable()) GTEST_SKIP() << "PostgreSQL: " << *why; \
    } while (0)
