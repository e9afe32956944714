#pragma once
// The server's configuration file: every command-line option may be set
// there, one per line, named as on the command line without its dashes:
//
//     # comments and blank lines are ignored
//     listen = 0.0.0.0:5030
//     db = /var/lib/hlv30512/receita-bruta.db
//     workers = 8
//     demo = yes            (an option without a value: yes or no)
//
// The file's options are read first and the command line's after them, so
// the command line wins. Reading turns the lines into the arguments they
// stand for, which the command line's parser then reads: an option added to
// the parser is at once an option of the file.

#include <string>
#include <vector>

#include "server/app/Options.h"

namespace hlv::server {

// The arguments the text of a configuration file stands for; source names
// the file in errors. Throws UsageError "SOURCE:LINE: ..." for a line that is
// not "name = value", an option the parser refuses, or one that has no place
// in a file (config, help, version).
std::vector<std::string> ConfigArguments(const std::string& text, const std::string& source);

// The options of a whole command line: the configuration file named by
// --config FILE (it must exist), else defaultConfig when it exists, then the
// other arguments. Throws UsageError.
Options ParseOptionsWithConfig(const std::vector<std::string>& args, const std::string& defaultConfig);

}  // namespace hlv::server
