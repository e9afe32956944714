#pragma once
// The hlv-server program: options, database, demo data and fixtures, then
// serving until stopped.

#include <string>
#include <vector>

namespace hlv::server {

// Answers the exit status: 0 done, 1 failure, 2 bad command line.
int ServerMain(const std::vector<std::string>& args);

}  // namespace hlv::server
