#pragma once
// The revenue report as the clients hold it: the company, the table, and the
// server's rows (GetRelatorioRBT12, docs/report.md) turned back into whole
// cents and the law's units, so every renderer formats the same exact numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Packet.h"

namespace hlv {
class TNetConnection;
}

namespace hlv::report {

using Cents = std::int64_t;

// How RBT12 was found; the codes of IDREGRARBT12.
enum class TRbt12Rule : char { Twelve = 'N', FirstMonth = 'P', Average = 'M', BeforeActivity = 'A' };

struct TReportRow {
    int year = 0;
    int month = 0;                         // 1..12
    std::optional<Cents> revenue;          // null: the month is not stored
    TRbt12Rule rule = TRbt12Rule::Twelve;
    int monthsCounted = 0;
    std::optional<Cents> rbt12;
    std::vector<std::string> missing;      // "YYYY-MM"
    std::string annex;
    std::optional<int> bracket;
    std::optional<std::int64_t> nominal;   // hundredths of a percent (10.70 % = 1070)
    std::optional<Cents> deduction;
    std::optional<std::int64_t> effective; // millionths (8.45 % = 84500)
    std::optional<Cents> tax;
    bool aboveCeiling = false;
    std::string rateTableFrom;             // "YYYY-MM": first month of the rate table used
    std::string reference;                 // its legal reference
};

struct TRevenueReport {
    std::string companyCode;
    std::string companyName;
    std::string tableCode;
    std::string tableName;
    int year = 0;
    std::vector<TReportRow> rows;

    std::string Annex() const;
    Cents TotalRevenue() const;   // of the stored months
    Cents TotalTax() const;
    // The legal references of the rate tables the rows used, in order, once each.
    std::vector<std::string> References() const;
    // Months the figures needed that are not stored, in order, once each.
    std::vector<std::string> MissingMonths() const;
    bool AnyAboveCeiling() const;
};

// The rows of a GetRelatorioRBT12 answer. Throws std::runtime_error when a
// column is missing or of another kind.
std::vector<TReportRow> RowsFromPacket(const DataPacket& packet);

// Asks the server for the year's report of the company's table, and for the
// company's and the table's names. A refusal raises EServerRefusal with the
// server's message; a transport fault ENetError.
TRevenueReport FetchRevenueReport(TNetConnection& connection, const std::string& company, const std::string& table,
                                  int year);

// Codes as the screen sends them: company 2, table 5 characters, zeros in front.
std::string PadCode(const std::string& code, std::size_t width);

// ---- texts shared by every rendering (pt_BR)

// "Receita Bruta e RBT12 — Simples Nacional"
std::string ReportTitle();
// "01/2024"
std::string MonthText(const TReportRow& row);
// "Março/2024"
std::string MonthName(int month);
// "12 meses", "1º mês × 12", "Média de 3 meses × 12", "Antes do início"
std::string RuleText(const TReportRow& row);
// "1.234,56" (grouped) or "1234,56" (plain) in pt_BR.
std::string Money(Cents c, bool grouped = true);
// A nominal rate "10,70" or an effective rate "8,4500" (percent, no sign).
std::string NominalText(std::int64_t hundredths);
std::string EffectiveText(std::int64_t millionths);
// "01/2023, 02/2023"
std::string MissingText(const std::vector<std::string>& months);

// The column titles of the table, in the order of the CSV and of the printed table.
const std::vector<std::string>& ColumnTitles();
// The cells of a row under those titles, as the printed table and the CSV show them.
std::vector<std::string> RowCells(const TReportRow& row, bool groupedNumbers);

// True for the columns read as text (month, rule, above the ceiling, missing
// months): aligned left; the others are numbers, aligned right.
bool IsTextColumn(std::size_t column);
// The last row: "Total" with the revenue and the tax of the stored months.
std::vector<std::string> TotalCells(const TRevenueReport& report, bool groupedNumbers);
// The notes under the table: the missing months and the ceiling when they
// apply, the legal references, and with `withRule` the formula, its rounding
// and the first months' rule.
std::vector<std::string> ReportNotes(const TRevenueReport& report, bool withRule);

// ---- files

// CSV for spreadsheets: UTF-8 with a byte-order mark, ';' between fields, CRLF
// line ends, pt_BR numbers without grouping, the titles first and a total row
// last; fields with ';', '"' or a line end are quoted.
std::string RenderCsv(const TRevenueReport& report);
// JSON: the company, the table, the year, the months with amounts as numbers
// in reais and rates in percent, the totals and the rate tables' references.
std::string RenderJson(const TRevenueReport& report);

}  // namespace hlv::report
