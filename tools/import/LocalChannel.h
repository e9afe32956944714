#pragma once
// hlv-import --db FILE|URI: the server's modules run in this process on the
// database (a SQLite file or a PostgreSQL database), behind the same channel
// interface as a TCP server, so the import and the table upkeep take one
// path whichever the target.

#include <memory>
#include <string>

#include "platform/net/RpcChannel.h"
#include "server/app/StoreChoice.h"

namespace hlv::import {

// Opens (creating or migrating) the database; throws std::exception when it cannot.
std::shared_ptr<IRpcChannel> OpenLocalChannel(const server::DbChoice& db);

}  // namespace hlv::import
