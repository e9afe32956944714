#pragma once
// The command line of hlv-report.

#include <optional>
#include <string>
#include <vector>

#include "platform/hosting/CommandLine.h"
#include "platform/hosting/ServerOptions.h"

namespace hlv::report {

enum class TFormat { Csv, Json, Pdf };

struct TReportOptions {
    std::string company;                // --company, padded to 2 characters
    std::string table;                  // --table, padded to 5
    int year = 0;                       // --year
    std::optional<TFormat> format;      // --format; else from the output's extension
    std::string output;                 // -o / --output; "-": standard output
    // --server HOST:PORT (default: the server's own default), --tls, --tls-ca,
    // --tls-pin, --user, --password-file
    TServerOptions server{"127.0.0.1", 5030};
    std::optional<std::string> db;      // --db FILE: an embedded server over FILE
    std::optional<std::string> load;    // --load FIXTURE.json into that database first
    bool help = false;
    bool version = false;

    bool Embedded() const { return db.has_value(); }
};

// Parses the arguments (without the program name). Throws EUsageError with a
// message for the user.
TReportOptions ParseReportOptions(const std::vector<std::string>& args);

// The --help text.
std::string ReportUsageText();

}  // namespace hlv::report
