#pragma once
// Writing the audit trail inside the transaction of the change it records:
// the rows a change touches are read before and after it, and every
// difference becomes an entry with the old and the new values (JSON). A
// change that is refused rolls back its entries with it.

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/data/Packet.h"
#include "server/model/Access.h"
#include "server/storage/Store.h"

namespace hlv::server {

// The time of an entry: now, UTC, "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcNow();

// Appends `entry` with the actor and the time of now.
void WriteAudit(IStore& store, const Actor& actor, AuditEntry entry);

// The values of a row as the audit trail keeps them (amounts as decimal text).
std::string MonthJson(const MonthRow& m);
std::string ClassificationJson(const Classification& c);

// The months a change packet of months names (new and original rows); a
// packet without the key columns is refused as the months' own check does.
struct MonthKey {
    std::string company, table;
    YearMonth month;
    friend auto operator<=>(const MonthKey&, const MonthKey&) = default;
};
std::vector<MonthKey> MonthKeysOf(const ChangePacket& delta);

// The stored rows of those months, absent ones as nullopt.
using MonthSnapshot = std::map<MonthKey, std::optional<MonthRow>>;
MonthSnapshot ReadMonths(IStore& store, const std::vector<MonthKey>& keys);
// Every month inserted, changed or deleted between the two snapshots.
void AuditMonthChanges(IStore& store, const Actor& actor, const MonthSnapshot& before, const MonthSnapshot& after);

// A calculation from `from`: one entry naming every month it changed (old and
// new values) and the months it unblocked.
void AuditCalculation(IStore& store, const Actor& actor, const std::string& company, const std::string& table,
                      YearMonth from, const std::vector<MonthRow>& before, const std::vector<MonthRow>& after);

// The classifications a change packet of operation types names, by table and type.
using ClassKey = std::pair<std::string, std::string>;
std::vector<ClassKey> ClassKeysOf(const ChangePacket& delta);
using ClassSnapshot = std::map<ClassKey, std::optional<Classification>>;
ClassSnapshot ReadClassifications(IStore& store, const std::vector<ClassKey>& keys);
void AuditClassChanges(IStore& store, const Actor& actor, const ClassSnapshot& before, const ClassSnapshot& after);

}  // namespace hlv::server
