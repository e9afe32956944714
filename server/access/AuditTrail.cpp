#include "server/access/AuditTrail.h"

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "server/logic/DeltaReader.h"

namespace hlv::server {

namespace {

using nlohmann::json;

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Cents as exact decimal text: "-12.05".
std::string CentsText(Cents c) {
    unsigned long long abs = c < 0 ? 0ull - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
    // Written from the last digit back, without snprintf: a change's entry has eight.
    char buf[32];
    char* const end = buf + sizeof buf;
    char* p = end;
    for (int i = 0; i < 2; ++i, abs /= 10) *--p = static_cast<char>('0' + abs % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + abs % 10);
        abs /= 10;
    } while (abs != 0);
    if (c < 0) *--p = '-';
    return std::string(p, end);
}

json MonthObject(const MonthRow& m) {
    return json{{"IDSTATUSMES", m.status},          {"VRSALDOCOMPOE", CentsText(m.compose)},
                {"VRSALDODEDUZ", CentsText(m.deduct)}, {"VRRECEITABR", CentsText(m.revenue)},
                {"VRSALDONEGMES", CentsText(m.negative)}, {"IDINFMANUAL", m.manual}};
}

}  // namespace

std::string UtcNow() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

void WriteAudit(IStore& store, const Actor& actor, AuditEntry entry) {
    entry.when = UtcNow();
    entry.actor = actor;
    store.AppendAudit(entry);
}

// MonthObject's own text, written at once (every change of a month writes
// two): the keys in the object's order, the two texts escaped as its dump
// escapes them.
std::string MonthJson(const MonthRow& m) {
    std::string out;
    out.reserve(192);
    out += "{\"IDINFMANUAL\":";
    out += Dump(json(m.manual));
    out += ",\"IDSTATUSMES\":";
    out += Dump(json(m.status));
    const std::pair<const char*, Cents> amounts[] = {{",\"VRRECEITABR\":\"", m.revenue},
                                                     {"\",\"VRSALDOCOMPOE\":\"", m.compose},
                                                     {"\",\"VRSALDODEDUZ\":\"", m.deduct},
                                                     {"\",\"VRSALDONEGMES\":\"", m.negative}};
    for (const auto& [key, cents] : amounts) {
        out += key;
        out += CentsText(cents);
    }
    out += "\"}";
    return out;
}

std::string ClassificationJson(const Classification& c) {
    return Dump(json{{"CDTIPOOPER", c.operType}, {"IDTIPOOPERREC", c.kind}});
}

// Every row a packet touches: deleted, modified (before and after) and inserted.
namespace {
template <class F>
void ForEachRowOf(const ChangePacket& delta, F&& visit) {
    for (const auto& row : delta.deleted) visit(row);
    for (const auto& m : delta.modified) {
        visit(m.oldValues);
        visit(m.newValues);
    }
    for (const auto& row : delta.inserted) visit(row);
}
}  // namespace

std::vector<MonthKey> MonthKeysOf(const ChangePacket& delta) {
    std::vector<MonthKey> keys;
    if (delta.Empty()) return keys;
    DeltaReader r(delta, {"CDEMPRESA", "CDSIMPLESNACIONAL", "DTREFRECEITABR"});
    auto add = [&](const PacketRow& row) {
        auto date = r.Date(row, "DTREFRECEITABR");
        if (!date) return;  // the months' own check refuses it
        keys.push_back(MonthKey{r.Text(row, "CDEMPRESA"), r.Text(row, "CDSIMPLESNACIONAL"), YearMonth::Of(*date)});
    };
    ForEachRowOf(delta, add);
    return keys;
}

MonthSnapshot ReadMonths(IStore& store, const std::vector<MonthKey>& keys) {
    MonthSnapshot out;
    for (const auto& k : keys)
        if (!out.count(k)) out[k] = store.FindMonth(k.company, k.table, k.month);
    return out;
}

void AuditMonthChanges(IStore& store, const Actor& actor, const MonthSnapshot& before, const MonthSnapshot& after) {
    for (const auto& [key, old] : before) {
        auto it = after.find(key);
        const std::optional<MonthRow>& now = it == after.end() ? std::nullopt : it->second;
        if (old == now) continue;
        AuditEntry e;
        e.company = key.company;
        e.table = key.table;
        e.month = key.month;
        e.action = !old ? kAuditMonthInserted : !now ? kAuditMonthDeleted : kAuditMonthChanged;
        if (old) e.before = MonthJson(*old);
        if (now) e.after = MonthJson(*now);
        WriteAudit(store, actor, std::move(e));
    }
}

void AuditCalculation(IStore& store, const Actor& actor, const std::string& company, const std::string& table,
                      YearMonth from, const std::vector<MonthRow>& before, const std::vector<MonthRow>& after) {
    std::map<YearMonth, const MonthRow*> old;
    for (const auto& m : before) old[m.month] = &m;
    json was = json::object(), is = json::object(), unblocked = json::array();
    for (const auto& m : after) {
        auto it = old.find(m.month);
        const MonthRow* o = it == old.end() ? nullptr : it->second;
        if (o && *o == m) continue;
        std::string key = m.month.Key();
        was[key] = o ? MonthObject(*o) : json(nullptr);
        is[key] = MonthObject(m);
        if (o && o->status == kStatusBlocked && m.status != kStatusBlocked) unblocked.push_back(key);
    }
    AuditEntry e;
    e.action = kAuditCalculation;
    e.company = company;
    e.table = table;
    e.month = from;
    e.before = Dump(json{{"meses", was}});
    e.after = Dump(json{{"meses", is}, {"desbloqueados", unblocked}});
    WriteAudit(store, actor, std::move(e));
}

std::vector<ClassKey> ClassKeysOf(const ChangePacket& delta) {
    std::vector<ClassKey> keys;
    if (delta.Empty()) return keys;
    DeltaReader r(delta, {"CDTIPOOPER", "CDSIMPLESNACIONAL"});
    auto add = [&](const PacketRow& row) { keys.emplace_back(r.Text(row, "CDSIMPLESNACIONAL"), r.Text(row, "CDTIPOOPER")); };
    ForEachRowOf(delta, add);
    return keys;
}

ClassSnapshot ReadClassifications(IStore& store, const std::vector<ClassKey>& keys) {
    ClassSnapshot out;
    for (const auto& k : keys)
        if (!out.count(k)) out[k] = store.FindClassification(k.first, k.second);
    return out;
}

void AuditClassChanges(IStore& store, const Actor& actor, const ClassSnapshot& before, const ClassSnapshot& after) {
    auto entry = [&](const ClassKey& key, const char* action) {
        AuditEntry e;
        e.action = action;
        e.table = key.first;
        return e;
    };
    for (const auto& [key, old] : before) {
        auto it = after.find(key);
        const std::optional<Classification>& now = it == after.end() ? std::nullopt : it->second;
        if (old && (!now || now->kind != old->kind)) {
            AuditEntry e = entry(key, kAuditClassDeleted);
            e.before = ClassificationJson(*old);
            WriteAudit(store, actor, std::move(e));
        }
        if (now && (!old || now->kind != old->kind)) {
            AuditEntry e = entry(key, kAuditClassInserted);
            e.after = ClassificationJson(*now);
            WriteAudit(store, actor, std::move(e));
        }
    }
}

}  // namespace hlv::server
