#pragma once
// The read methods of the remote data module, on a store (inside the
// caller's transaction). Arguments are the screen's texts; a value no method
// form admits is refused with a message.

#include <optional>
#include <string>
#include <vector>

#include "server/storage/Store.h"

namespace hlv::server {

// "T" lists all; any other text is one code (exact match).
inline constexpr const char* kAll = "T";

std::vector<Company> QueryCompanies(IStore& store, const std::string& codeOrAll);
std::vector<SnTable> QueryTables(IStore& store, const std::string& company, const std::string& codeOrAll);
// kind "C" or "D".
std::vector<ClassifiedType> QueryClassified(IStore& store, const std::string& kind, const std::string& table);

// entryExit "E" or "S", "T" or empty for both; code or "T"; scope "T", "C" or
// "D": the lists in which a type counts as classified; exclude "S" leaves
// out the types classified for `table` in the scope's lists, "N" keeps all.
std::vector<OperType> QueryOperTypes(IStore& store, const std::string& entryExit, const std::string& code,
                                     const std::string& scope, const std::string& exclude, const std::string& table);

// The year's months in order; the year is a text of a whole number 1..9999.
std::vector<MonthRow> QueryYear(IStore& store, const std::string& company, const std::string& year,
                                const std::string& table);
// Reads a year text; nullopt when it is not a whole number from 1 to 9999.
std::optional<int> ParseYear(const std::string& text);

// The negative balance of the month before `month`, if that month is stored.
std::optional<Cents> QueryPreviousNegative(IStore& store, const std::string& company, YearMonth month,
                                           const std::string& table);
std::optional<MonthRow> QueryMonth(IStore& store, const std::string& company, YearMonth month,
                                   const std::string& table);
// The months after `month` whose status is "C" or "B": those a calculation
// from `month` would recalculate (and unblock).
std::vector<MonthRow> QueryCalculatedAfter(IStore& store, const std::string& company, YearMonth month,
                                           const std::string& table);
// The first month after `month` that a calculation from there would work
// out: the first with a stored row or with notes of types classified for the
// table. A month that has notes and no row yet comes back as a new month
// ("P", zero amounts), as the calculation will create it.
std::optional<MonthRow> QueryNextMonth(IStore& store, const std::string& company, YearMonth month,
                                       const std::string& table);
std::vector<NoteRef> QueryNotes(IStore& store, const std::string& company, YearMonth month);

}  // namespace hlv::server
