#pragma once
// Which database a program works on: a SQLite file, or a PostgreSQL
// database named by a connection string (its password from a file, from
// PGPASSWORD or from libpq's password file; never from the string itself).

#include <memory>
#include <string>

#include "server/storage/Store.h"

namespace hlv::server {

struct DbChoice {
    std::string file;          // SQLite file; empty: the default path
    std::string url;           // PostgreSQL connection string; empty: SQLite
    std::string passwordFile;  // the PostgreSQL password, first line of this file
};

// A PostgreSQL URI ("postgresql://..." or "postgres://...") given where a file is expected.
bool IsPostgresUri(const std::string& text);

// Opens the chosen store (creating or migrating its schema); `where` gets a
// description of it without any secret, for the log.
std::unique_ptr<IStoreProvider> OpenStore(const DbChoice& choice, std::string& where);

}  // namespace hlv::server
