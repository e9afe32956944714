#pragma once
// hlv-import --db FILE: the server's modules run in this process on the
// database file, behind the same channel interface as a TCP server, so the
// import and the table upkeep take one path whichever the target.

#include <memory>
#include <string>

#include "platform/net/RpcChannel.h"

namespace hlv::import {

// Opens (creating or migrating) the database; throws std::exception when it cannot.
std::shared_ptr<IRpcChannel> OpenLocalChannel(const std::string& dbPath);

}  // namespace hlv::import
