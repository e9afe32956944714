#include "server/rpc/ReceitaBrutaModule.h"

#include <algorithm>

#include "server/access/AuditTrail.h"
#include "server/access/Rights.h"
#include "server/logic/Blocking.h"
#include "server/logic/CalculationService.h"
#include "server/logic/MonthChanges.h"
#include "server/logic/Queries.h"
#include "server/logic/Refusal.h"
#include "server/logic/RevenueReport.h"
#include "server/logic/TipoOperChanges.h"
#include "server/rpc/Layouts.h"

namespace hlv::server {

namespace {

using K = ArgKind;

std::vector<MonthRow> Optional(std::optional<MonthRow> m) {
    std::vector<MonthRow> out;
    if (m) out.push_back(std::move(*m));
    return out;
}

// The distinct companies / tables a change names, each checked once.
template <class Keys, class Part>
std::vector<std::string> Distinct(const Keys& keys, Part part) {
    std::vector<std::string> out;
    for (const auto& k : keys)
        if (std::find(out.begin(), out.end(), part(k)) == out.end()) out.push_back(part(k));
    return out;
}

// A calculation from `from` unblocks every blocked month from there on:
// that needs the right to unblock as well as the right to change months.
void RequireUnblockRight(const CallEnv& env, const std::string& company, YearMonth from,
                         const std::vector<MonthRow>& months) {
    if (HasRight(env, Right::Block, company)) return;
    for (const auto& m : months)
        if (m.status == kStatusBlocked) Refuse(msg::CalculationWouldUnblock(company, from, m.month));
}

}  // namespace

RemoteModule MakeReceitaBrutaModule() {
    RemoteModule m;
    m.name = kReceitaBrutaModule;
    auto add = [&m](std::string name, std::vector<ArgKind> args,
                    std::function<MethodResult(CallEnv&, const CallArgs&)> run) {
        m.methods.push_back(RemoteMethod{std::move(name), std::move(args), std::move(run)});
    };
    // The methods that change the database.
    auto writes = [&m] { m.methods.back().writes = true; };

    // A query kept by the session (RemoteMethod::guard): the guard, then the
    // answer, in one read transaction.
    using Guard = std::function<void(CallEnv&, const CallArgs&)>;
    auto query = [&m](std::string name, std::vector<ArgKind> args, Guard guard,
                      std::function<MethodResult(CallEnv&, const CallArgs&)> answer) {
        auto run = [guard, answer = std::move(answer)](CallEnv& e, const CallArgs& a) {
            return Read(e, [&] {
                guard(e, a);
                return answer(e, a);
            });
        };
        m.methods.push_back(RemoteMethod{std::move(name), std::move(args), std::move(run)});
        m.methods.back().guard = std::move(guard);
    };
    // Most queries are of one company, whose right to read they need.
    const Guard readsCompany = [](CallEnv& e, const CallArgs& a) { RequireRight(e, Right::Read, a.Text(0)); };
    const Guard anyone = [](CallEnv&, const CallArgs&) {};

    // (code | "T")
    query("GetEmpresa", {K::Text},
          [](CallEnv& e, const CallArgs& a) {
              // "T" lists only the companies the user may read; one code needs its right.
              if (a.Text(0) != kAll) RequireRight(e, Right::Read, a.Text(0));
          },
          [](CallEnv& e, const CallArgs& a) {
              return Data(CompaniesPacket(ReadableOnly(e, QueryCompanies(e, a.Text(0)))));
          });
    m.methods.back().keptPerUser = true;  // the list depends on the user's rights
    // (company, code | "T")
    query("GetTabelaSN", {K::Text, K::Text}, readsCompany, [](CallEnv& e, const CallArgs& a) {
        return Data(TablesPacket(QueryTables(e, a.Text(0), a.Text(1))));
    });
    // (kind "C" | "D", table)
    query("GetTipoOper", {K::Text, K::Text}, anyone, [](CallEnv& e, const CallArgs& a) {
        return Data(ClassifiedPacket(QueryClassified(e, a.Text(0), a.Text(1))));
    });
    // (entry/exit, code | "T", scope by reference, exclude "S" | "N", table)
    query("GetPesqTipoOper", {K::Text, K::Text, K::Text, K::Text, K::Text}, anyone,
          [](CallEnv& e, const CallArgs& a) {
              MethodResult r =
                  Data(OperTypesPacket(QueryOperTypes(e, a.Text(0), a.Text(1), a.Text(2), a.Text(3), a.Text(4))));
              r.byRef.emplace_back(2, Value(a.Text(2)));  // the scope goes back as it came
              return r;
          });
    // (delta)
    add("SetTipoOper", {K::Delta}, [](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            auto keys = ClassKeysOf(a.Delta(0));
            for (const auto& table : Distinct(keys, [](const ClassKey& k) { return k.first; }))
                RequireRight(e, Right::Classify, table);
            auto before = ReadClassifications(e.store, keys);
            ApplyTipoOperChanges(e, a.Delta(0));
            AuditClassChanges(e.store, e.caller.actor, before, ReadClassifications(e.store, keys));
            return MethodResult{};
        });
    });
    writes();
    // (company, year, table)
    query("GetReceitaBruta", {K::Text, K::Year, K::Text}, readsCompany, [](CallEnv& e, const CallArgs& a) {
        return Data(MonthsPacket(QueryYear(e, a.Text(0), a.Text(1), a.Text(2))));
    });
    // (delta)
    add("SetReceitaBruta", {K::Delta}, [](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            auto keys = MonthKeysOf(a.Delta(0));
            for (const auto& company : Distinct(keys, [](const MonthKey& k) { return k.company; }))
                RequireRight(e, Right::Months, company);
            auto before = ReadMonths(e.store, keys);
            ApplyMonthChanges(e, a.Delta(0));
            AuditMonthChanges(e.store, e.caller.actor, before, ReadMonths(e.store, keys));
            return MethodResult{};
        });
    });
    writes();
    // (company, month, table)
    query("ProxReceitaBruta", {K::Text, K::Date, K::Text}, readsCompany, [](CallEnv& e, const CallArgs& a) {
        return Data(MonthCheckPacket(Optional(QueryNextMonth(e, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2)))));
    });
    // (company, month by reference, table)
    add("CalculaReceitaBruta", {K::Text, K::Date, K::Text}, [](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            const std::string& company = a.Text(0);
            const std::string& table = a.Text(2);
            const YearMonth from = YearMonth::Of(a.Date(1));
            RequireRight(e, Right::Months, company);
            auto before = e.store.ListMonths(company, table, from, kLastMonth);
            RequireUnblockRight(e, company, from, before);
            CalculateFrom(e, company, table, from);
            AuditCalculation(e.store, e.caller.actor, company, table, from, before,
                             e.store.ListMonths(company, table, from, kLastMonth));
            MethodResult r;
            r.byRef.emplace_back(1, Value(a.Date(1)));  // the month goes back as it came
            return r;
        });
    });
    writes();
    // (company, month, table)
    query("GetNotasPeriodo", {K::Text, K::Date, K::Text}, readsCompany, [](CallEnv& e, const CallArgs& a) {
        return Data(NotesPacket(QueryNotes(e, a.Text(0), YearMonth::Of(a.Date(1)))));
    });
    // (company, month, action "B" | "D", table)
    add("BloqueiaReceita", {K::Text, K::Date, K::Text, K::Text}, [](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            const std::string& company = a.Text(0);
            const std::string& table = a.Text(3);
            const YearMonth month = YearMonth::Of(a.Date(1));
            RequireRight(e, Right::Block, company);
            auto before = e.store.FindMonth(company, table, month);
            BlockMonth(e, company, month, a.Text(2), table);
            auto after = e.store.FindMonth(company, table, month);
            AuditEntry entry;
            entry.action = a.Text(2) == "B" ? kAuditBlock : kAuditUnblock;
            entry.company = company;
            entry.table = table;
            entry.month = month;
            if (before) entry.before = MonthJson(*before);
            if (after) entry.after = MonthJson(*after);
            WriteAudit(e.store, e.caller.actor, std::move(entry));
            return MethodResult{};
        });
    });
    writes();
    // (company, month, table)
    query("GetSaldoNegativo", {K::Text, K::Date, K::Text}, readsCompany, [](CallEnv& e, const CallArgs& a) {
        return Data(PreviousNegativePacket(QueryPreviousNegative(e, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2))));
    });
    // (company, month, table)
    query("GetVdReceitaBruta", {K::Text, K::Date, K::Text}, readsCompany, [](CallEnv& e, const CallArgs& a) {
        return Data(MonthCheckPacket(Optional(QueryMonth(e, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2)))));
    });
    // (company, month, table)
    query("GetReceitaByStat", {K::Text, K::Date, K::Text}, readsCompany, [](CallEnv& e, const CallArgs& a) {
        return Data(MonthCheckPacket(QueryCalculatedAfter(e, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2))));
    });
    // (company, table, first month, last month): the revenue report (the rate
    // tables are built in, so the answer depends on the database alone).
    query("GetRelatorioRBT12", {K::Text, K::Text, K::Date, K::Date}, readsCompany,
          [](CallEnv& e, const CallArgs& a) {
              IStore& s = e.store;
              auto rows =
                  BuildRevenueReport(s, a.Text(0), a.Text(1), YearMonth::Of(a.Date(2)), YearMonth::Of(a.Date(3)));
              return Data(RevenueReportPacket(rows, s.FindTable(a.Text(0), a.Text(1))->annex));
          });
    return m;
}

}  // namespace hlv::server
