#pragma once
// hlv-admin: users, rights and the audit trail of an hlv-server database,
// worked on the database file directly.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace hlv::admin {

// Where a new password comes from: asked twice on a terminal without echo,
// or read as one line of standard input when that is not a terminal.
// nullopt when none could be read.
using PasswordReader = std::function<std::optional<std::string>(const std::string& prompt)>;
PasswordReader TerminalPasswordReader();

// Runs one command; the exit status: 0 done, 1 refused or failed, 2 a bad
// command line.
int AdminMain(const std::vector<std::string>& args, const PasswordReader& password, std::ostream& out,
              std::ostream& err);

std::string AdminUsage();

}  // namespace hlv::admin
