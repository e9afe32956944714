#include "server/logic/Queries.h"

#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

std::vector<Company> QueryCompanies(IStore& store, const std::string& codeOrAll) {
    if (codeOrAll == kAll) return store.ListCompanies();
    std::vector<Company> out;
    if (auto c = store.FindCompany(codeOrAll)) out.push_back(*c);
    return out;
}

std::vector<SnTable> QueryTables(IStore& store, const std::string& company, const std::string& codeOrAll) {
    if (codeOrAll == kAll) return store.ListTables(company);
    std::vector<SnTable> out;
    if (auto t = store.FindTable(company, codeOrAll)) out.push_back(*t);
    return out;
}

std::vector<ClassifiedType> QueryClassified(IStore& store, const std::string& kind, const std::string& table) {
    if (kind != "C" && kind != "D") Refuse(msg::ArgumentInvalid("Tipo de lista", kind, "C ou D"));
    return store.ListClassified(table, kind);
}

std::vector<OperType> QueryOperTypes(IStore& store, const std::string& entryExit, const std::string& code,
                                     const std::string& scope, const std::string& exclude, const std::string& table) {
    OperTypeFilter f;
    if (entryExit == "E" || entryExit == "S") f.entryExit = entryExit;
    else if (entryExit != kAll && !entryExit.empty())
        Refuse(msg::ArgumentInvalid("Filtro de entrada/saída", entryExit, "E, S ou T"));

    if (code != kAll) f.code = code;

    if (scope == kAll) f.excludeKinds = "CD";
    else if (scope == "C" || scope == "D") f.excludeKinds = scope;
    else Refuse(msg::ArgumentInvalid("Tipo de lista", scope, "C, D ou T"));

    if (exclude == "S") f.excludeTable = table;
    else if (exclude != "N") Refuse(msg::ArgumentInvalid("Opção de exclusão", exclude, "S ou N", true));

    return store.SearchOperTypes(f);
}

std::optional<int> ParseYear(const std::string& text) {
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    std::string digits = text.substr(b, e - b + 1);
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    int year = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        year = year * 10 + (ch - '0');
    }
    if (year < 1 || year > 9999) return std::nullopt;
    return year;
}

std::vector<MonthRow> QueryYear(IStore& store, const std::string& company, const std::string& year,
                                const std::string& table) {
    auto y = ParseYear(year);
    if (!y) Refuse(msg::YearInvalid(year));
    return store.ListMonths(company, table, YearMonth{*y, 1}, YearMonth{*y, 12});
}

std::optional<Cents> QueryPreviousNegative(IStore& store, const std::string& company, YearMonth month,
                                           const std::string& table) {
    if (month == kFirstMonth) return std::nullopt;
    auto prev = store.FindMonth(company, table, month.Prev());
    if (!prev) return std::nullopt;
    return prev->negative;
}

std::optional<MonthRow> QueryMonth(IStore& store, const std::string& company, YearMonth month,
                                   const std::string& table) {
    return store.FindMonth(company, table, month);
}

std::vector<MonthRow> QueryCalculatedAfter(IStore& store, const std::string& company, YearMonth month,
                                           const std::string& table) {
    std::vector<MonthRow> out;
    if (month == kLastMonth) return out;
    for (auto& m : store.ListMonths(company, table, month.Next(), kLastMonth))
        if (m.status == kStatusCalculated || m.status == kStatusBlocked) out.push_back(std::move(m));
    return out;
}

std::optional<MonthRow> QueryNextMonth(IStore& store, const std::string& company, YearMonth month,
                                       const std::string& table) {
    if (month == kLastMonth) return std::nullopt;
    auto rows = store.ListMonths(company, table, month.Next(), kLastMonth, 1);
    const auto sums = store.SumsFrom(company, table, month.Next());
    if (!sums.empty() && (rows.empty() || sums.front().month < rows.front().month)) {
        MonthRow notesOnly;
        notesOnly.company = company;
        notesOnly.table = table;
        notesOnly.month = sums.front().month;
        return notesOnly;
    }
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::vector<NoteRef> QueryNotes(IStore& store, const std::string& company, YearMonth month) {
    return store.ListNotes(company, month);
}

}  // namespace hlv::server
