#include "tools/report/RevenueReport.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/data/FormatSettings.h"
#include "platform/net/NetConnection.h"

namespace hlv::report {

namespace {

const TFormatSettings& PtBr() {
    static const TFormatSettings s = LocaleFormatSettings("pt_BR");
    return s;
}

const Value& Cell(const DataPacket& p, const PacketRow& row, const char* column) {
    int i = p.ColumnIndex(column);
    if (i < 0) throw std::runtime_error(std::string("revenue report answer without column ") + column);
    return row.at(static_cast<std::size_t>(i));
}

std::optional<std::int64_t> Scaled(const Value& v, double scale, const char* column) {
    if (v.IsNull()) return std::nullopt;
    if (!v.IsDouble()) throw std::runtime_error(std::string("revenue report column ") + column + " is not a number");
    return static_cast<std::int64_t>(std::llround(v.AsDouble() * scale));
}

std::string Text(const Value& v) { return v.IsString() ? v.AsString() : std::string(); }

std::string Pad2(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "2023-01" -> "01/2023"
std::string KeyToDisplay(const std::string& key) { return key.size() == 7 ? key.substr(5, 2) + "/" + key.substr(0, 4) : key; }

// Keys in the order written, so the file reads top-down.
using Json = nlohmann::ordered_json;

Json MoneyJson(const std::optional<Cents>& c) {
    if (!c) return nullptr;
    return static_cast<double>(*c) / 100.0;
}

std::string CsvField(const std::string& s) {
    if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string TRevenueReport::Annex() const { return rows.empty() ? std::string() : rows.front().annex; }

Cents TRevenueReport::TotalRevenue() const {
    Cents sum = 0;
    for (const auto& r : rows) sum += r.revenue.value_or(0);
    return sum;
}

Cents TRevenueReport::TotalTax() const {
    Cents sum = 0;
    for (const auto& r : rows) sum += r.tax.value_or(0);
    return sum;
}

std::vector<std::string> TRevenueReport::References() const {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (!r.reference.empty() && std::find(out.begin(), out.end(), r.reference) == out.end()) out.push_back(r.reference);
    return out;
}

std::vector<std::string> TRevenueReport::MissingMonths() const {
    std::vector<std::string> out;
    for (const auto& r : rows)
        for (const auto& m : r.missing)
            if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    std::sort(out.begin(), out.end());
    return out;
}

bool TRevenueReport::AnyAboveCeiling() const {
    return std::any_of(rows.begin(), rows.end(), [](const TReportRow& r) { return r.aboveCeiling; });
}

std::vector<TReportRow> RowsFromPacket(const DataPacket& p) {
    std::vector<TReportRow> out;
    for (const auto& row : p.rows) {
        TReportRow r;
        const Value& month = Cell(p, row, "DTREFRECEITABR");
        if (!month.IsDateTime()) throw std::runtime_error("revenue report row without its month");
        r.year = month.AsDateTime().Year();
        r.month = month.AsDateTime().Month();
        r.revenue = Scaled(Cell(p, row, "VRRECEITABR"), 100, "VRRECEITABR");
        std::string rule = Text(Cell(p, row, "IDREGRARBT12"));
        if (rule.size() != 1 || std::string("NPMA").find(rule[0]) == std::string::npos)
            throw std::runtime_error("revenue report row with an unknown rule \"" + rule + "\"");
        r.rule = static_cast<TRbt12Rule>(rule[0]);
        const Value& counted = Cell(p, row, "QTMESESRBT12");
        r.monthsCounted = counted.IsInteger() ? counted.AsInteger() : 0;
        r.rbt12 = Scaled(Cell(p, row, "VRRBT12"), 100, "VRRBT12");
        std::string missing = Text(Cell(p, row, "DSMESESFALTANTES"));
        for (std::size_t start = 0; start < missing.size();) {
            std::size_t comma = missing.find(',', start);
            if (comma == std::string::npos) comma = missing.size();
            r.missing.push_back(missing.substr(start, comma - start));
            start = comma + 1;
        }
        r.annex = Text(Cell(p, row, "CDANEXOSN"));
        const Value& bracket = Cell(p, row, "NRFAIXA");
        if (bracket.IsInteger()) r.bracket = bracket.AsInteger();
        r.nominal = Scaled(Cell(p, row, "PCALIQNOMINAL"), 100, "PCALIQNOMINAL");
        r.deduction = Scaled(Cell(p, row, "VRPARCELADEDUZIR"), 100, "VRPARCELADEDUZIR");
        r.effective = Scaled(Cell(p, row, "PCALIQEFETIVA"), 10000, "PCALIQEFETIVA");
        r.tax = Scaled(Cell(p, row, "VRIMPOSTO"), 100, "VRIMPOSTO");
        r.aboveCeiling = Text(Cell(p, row, "IDACIMATETO")) == "S";
        const Value& from = Cell(p, row, "DTVIGENCIATAB");
        if (from.IsDateTime()) r.rateTableFrom = from.AsDateTime().ToIso().substr(0, 7);
        r.reference = Text(Cell(p, row, "DSREFLEGAL"));
        out.push_back(std::move(r));
    }
    return out;
}

std::string PadCode(const std::string& code, std::size_t width) {
    return code.size() >= width ? code : std::string(width - code.size(), '0') + code;
}

TRevenueReport FetchRevenueReport(TNetConnection& connection, const std::string& company, const std::string& table,
                                  int year) {
    TRevenueReport report;
    report.companyCode = PadCode(company, 2);
    report.tableCode = PadCode(table, 5);
    report.year = year;
    auto check = [](const TServerAnswer& a) -> const TServerAnswer& {
        if (!a.ok) throw EServerRefusal(a.message);
        return a;
    };
    const TDateTime first = TDateTime::Encode(year, 1, 1);
    const TDateTime last = TDateTime::Encode(year, 12, 1);
    auto rows = check(connection.AppServer().Call("GetRelatorioRBT12", {report.companyCode, report.tableCode, first, last}));
    if (rows.data) report.rows = RowsFromPacket(*rows.data);
    auto companies = check(connection.AppServer().Call("GetEmpresa", {report.companyCode}));
    if (companies.data && !companies.data->rows.empty())
        report.companyName = Text(Cell(*companies.data, companies.data->rows.front(), "NMEMPRESA"));
    auto tables = check(connection.AppServer().Call("GetTabelaSN", {report.companyCode, report.tableCode}));
    if (tables.data && !tables.data->rows.empty())
        report.tableName = Text(Cell(*tables.data, tables.data->rows.front(), "NMSIMPLESNACIONAL"));
    return report;
}

std::string ReportTitle() { return "Receita Bruta e RBT12 — Simples Nacional"; }

std::string MonthText(const TReportRow& row) { return Pad2(row.month) + "/" + std::to_string(row.year); }

std::string MonthName(int month) {
    static const char* names[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                  "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    return month >= 1 && month <= 12 ? names[month - 1] : std::to_string(month);
}

std::string RuleText(const TReportRow& row) {
    switch (row.rule) {
        case TRbt12Rule::Twelve: return "12 meses";
        case TRbt12Rule::FirstMonth: return "1º mês × 12";
        case TRbt12Rule::Average:
            return "Média de " + std::to_string(row.monthsCounted) + (row.monthsCounted == 1 ? " mês" : " meses") + " × 12";
        case TRbt12Rule::BeforeActivity: return "Antes do início";
    }
    return {};
}

std::string Money(Cents c, bool grouped) {
    return FormatFloat(grouped ? "#,##0.00" : "0.00", static_cast<double>(c) / 100.0, PtBr());
}

std::string NominalText(std::int64_t hundredths) {
    return FormatFloat("0.00", static_cast<double>(hundredths) / 100.0, PtBr());
}

std::string EffectiveText(std::int64_t millionths) {
    return FormatFloat("0.0000", static_cast<double>(millionths) / 10000.0, PtBr());
}

std::string MissingText(const std::vector<std::string>& months) {
    std::string out;
    for (const auto& m : months) out += (out.empty() ? "" : ", ") + KeyToDisplay(m);
    return out;
}

const std::vector<std::string>& ColumnTitles() {
    static const std::vector<std::string> titles = {
        "Mês",         "Receita bruta (R$)",       "Regra da RBT12",         "RBT12 (R$)",
        "Faixa",       "Alíquota nominal (%)",     "Parcela a deduzir (R$)", "Alíquota efetiva (%)",
        "Imposto (R$)", "Acima do teto",           "Meses faltantes"};
    return titles;
}

std::vector<std::string> RowCells(const TReportRow& r, bool grouped) {
    auto money = [grouped](const std::optional<Cents>& c) { return c ? Money(*c, grouped) : std::string(); };
    return {MonthText(r),
            money(r.revenue),
            RuleText(r),
            money(r.rbt12),
            r.bracket ? std::to_string(*r.bracket) : std::string(),
            r.nominal ? NominalText(*r.nominal) : std::string(),
            money(r.deduction),
            r.effective ? EffectiveText(*r.effective) : std::string(),
            money(r.tax),
            r.aboveCeiling ? "Sim" : "Não",
            MissingText(r.missing)};
}

bool IsTextColumn(std::size_t column) { return column == 0 || column == 2 || column == 9 || column == 10; }

std::vector<std::string> TotalCells(const TRevenueReport& report, bool grouped) {
    std::vector<std::string> total(ColumnTitles().size());
    total[0] = "Total";
    total[1] = Money(report.TotalRevenue(), grouped);
    total[8] = Money(report.TotalTax(), grouped);
    return total;
}

std::vector<std::string> ReportNotes(const TRevenueReport& report, bool withRule) {
    std::vector<std::string> notes;
    auto missing = report.MissingMonths();
    if (!missing.empty()) notes.push_back("Meses sem receita cadastrada, contados como zero: " + MissingText(missing) + ".");
    if (report.AnyAboveCeiling())
        notes.push_back("Há meses com RBT12 acima do teto do Simples Nacional (R$ 4.800.000,00): valores da 6ª faixa, "
                        "para referência.");
    for (const auto& ref : report.References()) notes.push_back("Tabela de alíquotas: " + ref + ".");
    if (withRule) {
        notes.push_back("Alíquota efetiva = (RBT12 × alíquota nominal − parcela a deduzir) / RBT12, arredondada a "
                        "quatro casas; o imposto é a receita do mês à alíquota efetiva exata, arredondado ao centavo.");
        notes.push_back("Início de atividade (art. 18, §§ 1º e 2º): no 1º mês, a receita do mês × 12; do 2º ao 12º "
                        "mês, a média dos meses de atividade anteriores × 12.");
    }
    return notes;
}

std::string RenderCsv(const TRevenueReport& report) {
    std::string out = "\xEF\xBB\xBF";
    auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? ";" : "") + CsvField(cells[i]);
        out += "\r\n";
    };
    line(ColumnTitles());
    for (const auto& r : report.rows) line(RowCells(r, false));
    line(TotalCells(report, false));
    return out;
}

std::string RenderJson(const TRevenueReport& report) {
    using json = Json;
    json months = json::array();
    for (const auto& r : report.rows) {
        json missing = json::array();
        for (const auto& m : r.missing) missing.push_back(m);
        months.push_back({
            {"mes", std::to_string(r.year) + "-" + Pad2(r.month)},
            {"receitaBruta", MoneyJson(r.revenue)},
            {"regraRbt12", std::string(1, static_cast<char>(r.rule))},
            {"mesesRbt12", r.monthsCounted},
            {"rbt12", MoneyJson(r.rbt12)},
            {"mesesFaltantes", missing},
            {"faixa", r.bracket ? json(*r.bracket) : json(nullptr)},
            {"aliquotaNominal", r.nominal ? json(static_cast<double>(*r.nominal) / 100.0) : json(nullptr)},
            {"parcelaDeduzir", MoneyJson(r.deduction)},
            {"aliquotaEfetiva", r.effective ? json(static_cast<double>(*r.effective) / 10000.0) : json(nullptr)},
            {"imposto", MoneyJson(r.tax)},
            {"acimaDoTeto", r.aboveCeiling},
            {"tabelaAliquotasDesde", r.rateTableFrom},
        });
    }
    json references = json::array();
    for (const auto& ref : report.References()) references.push_back(ref);
    json doc = {
        {"relatorio", ReportTitle()},
        {"empresa", {{"codigo", report.companyCode}, {"nome", report.companyName}}},
        {"tabela", {{"codigo", report.tableCode}, {"nome", report.tableName}, {"anexo", report.Annex()}}},
        {"ano", report.year},
        {"meses", months},
        {"totais", {{"receitaBruta", MoneyJson(report.TotalRevenue())}, {"imposto", MoneyJson(report.TotalTax())}}},
        {"referenciasLegais", references},
    };
    return doc.dump(2) + "\n";
}

}  // namespace hlv::report
