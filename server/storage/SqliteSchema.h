#pragma once
// The database schema and its migrations. The schema version lives in
// PRAGMA user_version; each migration takes the database one version up,
// inside one transaction.

#include "server/storage/SqliteDb.h"

namespace hlv::server {

// The version this server creates and works with.
inline constexpr int kSchemaVersion = 7;

// Brings the database to kSchemaVersion: creates it when empty, migrates an
// older one. Throws for a database written by a newer server.
void MigrateSchema(SqliteDb& db);

// Takes the database from `version` to `version + 1`; MigrateSchema applies
// them in turn. Exposed so tests can build a database of an older version.
void ApplyMigration(SqliteDb& db, int version);

int SchemaVersion(SqliteDb& db);

}  // namespace hlv::server
