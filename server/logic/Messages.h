#pragma once
// The server's own texts for the user (Portuguese), in one place.

#include <string>

#include "server/model/Money.h"
#include "server/model/YearMonth.h"
#include "server/storage/StoreErrors.h"

namespace hlv::server::msg {

// Names of the month fields as the screen labels them.
std::string FieldCaption(const std::string& column);
// An amount as users read it: "1.234,50".
std::string Amount(Cents c);
// "Compõe Receita (+)" for "C", "Deduz Receita (-)" for "D".
std::string ListCaption(const std::string& kind);

std::string CompanyUnknown(const std::string& company);
std::string TableUnknown(const std::string& company, const std::string& table);
std::string TableCodeUnknown(const std::string& table);
std::string OperTypeUnknown(const std::string& code);

std::string YearInvalid(const std::string& year);
// `feminine` for a feminine noun ("Ação ... inválida").
std::string ArgumentInvalid(const std::string& what, const std::string& value, const std::string& allowed,
                            bool feminine = false);

std::string DeltaMissingColumn(const std::string& column);
std::string DeltaRowWidth();
std::string DeltaBadValue(const std::string& column, const std::string& expected);

std::string MonthNotFirstDay(const TDateTime& date);
std::string MonthWithoutDate();
std::string MonthCompanyUnknown(YearMonth m, const std::string& company);
std::string MonthTableUnknown(YearMonth m, const std::string& company, const std::string& table);
std::string MonthExists(YearMonth m, const std::string& company, const std::string& table);
std::string MonthNegative(YearMonth m, const std::string& column);
std::string MonthTooLong(YearMonth m, const std::string& column, int max);
std::string MonthControlCharacter(YearMonth m, const std::string& column);
// An amount beyond the server's limit, typed or worked out.
std::string MonthAmountOutOfRange(YearMonth m, const std::string& column);
std::string CalculationOutOfRange(YearMonth m, const std::string& column);
// Total and negative balance that the amounts and the carried balance do not give.
std::string MonthDerivedMismatch(YearMonth m, Cents carried, Cents revenue, Cents negative);
// Status "C" without the manual mark: only the calculation sets it.
std::string MonthCalculatedWithoutMark(YearMonth m);
std::string MonthStatusInvalid(YearMonth m, const std::string& status);
std::string MonthKeyChanged(YearMonth m);
std::string MonthBlockedChange(YearMonth m);
std::string MonthBlockedDelete(YearMonth m);
std::string MonthChangedByOther(YearMonth m);
std::string MonthDeletedByOther(YearMonth m);
std::string MonthUnknown(YearMonth m);
std::string MonthAlreadyBlocked(YearMonth m);
std::string MonthNotBlocked(YearMonth m);
std::string BlockActionInvalid(const std::string& action);

// What the user is told when the database failed beneath the call (nothing
// of the call was stored).
std::string StoreFailed(StoreFault fault);

std::string TypeKindInvalid(const std::string& code, const std::string& kind);
std::string TypeAlreadyClassified(const std::string& code, const std::string& kind, const std::string& table);
std::string TypeNotClassified(const std::string& code, const std::string& kind, const std::string& table);
std::string TypeModifyRefused(const std::string& code);
std::string TypeCodeMissing();
std::string TypeTableMissing(const std::string& code);

std::string ReportTableWithoutAnnex(const std::string& company, const std::string& table);
std::string ReportRangeBackwards(YearMonth from, YearMonth to);
std::string ReportRangeTooLong(YearMonth from, YearMonth to, int maxMonths);
std::string ReportNoRateTable(YearMonth month, YearMonth firstValid);

}  // namespace hlv::server::msg
