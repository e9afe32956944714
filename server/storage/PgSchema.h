#pragma once
// The PostgreSQL schema and its migrations. The version lives in the table
// HLV_ESQUEMA (one row); each server brings the schema up to date at start,
// under an advisory lock so that servers starting together migrate once.

#include "server/storage/PgDb.h"

namespace hlv::server {

// 1: the registers, months, notes and their sums; 2: NF-e imports; 3: users,
// rights and the audit trail.
inline constexpr int kPgSchemaVersion = 3;

// 0 for a database without our schema.
int PgSchemaVersion(PgConn& db);
// Applies the migrations from the stored version on, in one transaction;
// throws for a database of a newer server.
void PgMigrateSchema(PgConn& db);

}  // namespace hlv::server
