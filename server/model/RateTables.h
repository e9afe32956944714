#pragma once
// The Simples Nacional rate tables: for each version of the law (its legal
// reference and the first month it holds for), each annex's brackets with
// their upper bound, nominal rate and deduction. The tables are data
// (server/data/aliquotas-simples-nacional.json, compiled in): a change of the
// law is a new version beside the old one, so a month is always worked out
// with the table that held for it.

#include <cstdint>
#include <string>
#include <vector>

#include "server/model/Money.h"
#include "server/model/YearMonth.h"

namespace hlv::server {

// A nominal rate in hundredths of a percent, the law's precision: 10.70 % is 1070.
using NominalRate = std::int64_t;

struct RateBracket {
    int number = 0;           // 1 to 6
    Cents upTo = 0;           // upper bound of the revenue of 12 months, inclusive
    NominalRate rate = 0;
    Cents deduction = 0;      // "parcela a deduzir"
};

struct AnnexTable {
    std::string annex;                 // "I" to "V"
    std::vector<RateBracket> brackets; // ascending bounds; the last bound is the ceiling
};

struct RateTableVersion {
    YearMonth validFrom;
    std::string reference;             // the law and its wording, for the report
    Cents ceiling = 0;                 // revenue of 12 months above which the company leaves the regime
    std::vector<AnnexTable> annexes;

    // The annex of that name, or null.
    const AnnexTable* Find(const std::string& annex) const;
};

class RateTables {
public:
    // Reads the JSON form; throws std::runtime_error naming the entry at
    // fault (versions out of order, bounds not ascending, a bracket missing).
    static RateTables Parse(const std::string& json);
    // The tables compiled into the server.
    static const RateTables& Builtin();

    // The version that holds for the month, or null before the first one.
    const RateTableVersion* InForce(YearMonth month) const;
    const std::vector<RateTableVersion>& Versions() const { return versions_; }

private:
    std::vector<RateTableVersion> versions_;  // by validFrom
};

// The annexes a table may name.
const std::vector<std::string>& AnnexNames();

// Reads "10.70" (up to two decimals) into hundredths; throws
// std::invalid_argument for anything else. Used for rates and amounts in
// reais alike, so both are read exactly, never through a double.
std::int64_t ParseHundredths(const std::string& text);

}  // namespace hlv::server
