#include "server/rpc/ReceitaBrutaModule.h"

#include "server/logic/Blocking.h"
#include "server/logic/CalculationService.h"
#include "server/logic/MonthChanges.h"
#include "server/logic/Queries.h"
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

}  // namespace

RemoteModule MakeReceitaBrutaModule() {
    RemoteModule m;
    m.name = kReceitaBrutaModule;
    auto add = [&m](std::string name, std::vector<ArgKind> args,
                    std::function<MethodResult(IStore&, const CallArgs&)> run) {
        m.methods.push_back(RemoteMethod{std::move(name), std::move(args), std::move(run)});
    };
    // The methods that change the database.
    auto writes = [&m] { m.methods.back().writes = true; };

    // (code | "T")
    add("GetEmpresa", {K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] { return Data(CompaniesPacket(QueryCompanies(s, a.Text(0)))); });
    });
    // (company, code | "T")
    add("GetTabelaSN", {K::Text, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] { return Data(TablesPacket(QueryTables(s, a.Text(0), a.Text(1)))); });
    });
    // (kind "C" | "D", table)
    add("GetTipoOper", {K::Text, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] { return Data(ClassifiedPacket(QueryClassified(s, a.Text(0), a.Text(1)))); });
    });
    // (entry/exit, code | "T", scope by reference, exclude "S" | "N", table)
    add("GetPesqTipoOper", {K::Text, K::Text, K::Text, K::Text, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] {
            MethodResult r = Data(OperTypesPacket(QueryOperTypes(s, a.Text(0), a.Text(1), a.Text(2), a.Text(3), a.Text(4))));
            r.byRef.emplace_back(2, Value(a.Text(2)));  // the scope goes back as it came
            return r;
        });
    });
    // (delta)
    add("SetTipoOper", {K::Delta}, [](IStore& s, const CallArgs& a) {
        return Write(s, [&] {
            ApplyTipoOperChanges(s, a.Delta(0));
            return MethodResult{};
        });
    });
    writes();
    // (company, year, table)
    add("GetReceitaBruta", {K::Text, K::Year, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] { return Data(MonthsPacket(QueryYear(s, a.Text(0), a.Text(1), a.Text(2)))); });
    });
    // (delta)
    add("SetReceitaBruta", {K::Delta}, [](IStore& s, const CallArgs& a) {
        return Write(s, [&] {
            ApplyMonthChanges(s, a.Delta(0));
            return MethodResult{};
        });
    });
    writes();
    // (company, month, table)
    add("ProxReceitaBruta", {K::Text, K::Date, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] {
            return Data(MonthCheckPacket(Optional(QueryNextMonth(s, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2)))));
        });
    });
    // (company, month by reference, table)
    add("CalculaReceitaBruta", {K::Text, K::Date, K::Text}, [](IStore& s, const CallArgs& a) {
        return Write(s, [&] {
            CalculateFrom(s, a.Text(0), a.Text(2), YearMonth::Of(a.Date(1)));
            MethodResult r;
            r.byRef.emplace_back(1, Value(a.Date(1)));  // the month goes back as it came
            return r;
        });
    });
    writes();
    // (company, month, table)
    add("GetNotasPeriodo", {K::Text, K::Date, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] { return Data(NotesPacket(QueryNotes(s, a.Text(0), YearMonth::Of(a.Date(1))))); });
    });
    // (company, month, action "B" | "D", table)
    add("BloqueiaReceita", {K::Text, K::Date, K::Text, K::Text}, [](IStore& s, const CallArgs& a) {
        return Write(s, [&] {
            BlockMonth(s, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2), a.Text(3));
            return MethodResult{};
        });
    });
    writes();
    // (company, month, table)
    add("GetSaldoNegativo", {K::Text, K::Date, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] {
            return Data(PreviousNegativePacket(QueryPreviousNegative(s, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2))));
        });
    });
    // (company, month, table)
    add("GetVdReceitaBruta", {K::Text, K::Date, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] {
            return Data(MonthCheckPacket(Optional(QueryMonth(s, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2)))));
        });
    });
    // (company, month, table)
    add("GetReceitaByStat", {K::Text, K::Date, K::Text}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] {
            return Data(MonthCheckPacket(QueryCalculatedAfter(s, a.Text(0), YearMonth::Of(a.Date(1)), a.Text(2))));
        });
    });
    // (company, table, first month, last month): the revenue report.
    add("GetRelatorioRBT12", {K::Text, K::Text, K::Date, K::Date}, [](IStore& s, const CallArgs& a) {
        return Read(s, [&] {
            auto rows = BuildRevenueReport(s, a.Text(0), a.Text(1), YearMonth::Of(a.Date(2)), YearMonth::Of(a.Date(3)));
            return Data(RevenueReportPacket(rows, s.FindTable(a.Text(0), a.Text(1))->annex));
        });
    });
    return m;
}

}  // namespace hlv::server
