#pragma once
// Process-wide number and date conventions (the host sets them once, from the
// user's locale) and the conversions between values and the texts users see
// and type.
//
// Number display formats are the classic picture strings: '0' a digit always
// shown, '#' a digit shown when significant, '.' the decimal point, ',' (in
// the integer part) grouping by thousands, up to three sections
// "positive;negative;zero", and literal text in quotes. The picture is
// written with '.' and ','; the text shows the current separators:
// FormatFloat("#,##0.00", 1234.5) is "1.234,50" with pt_BR and "1,234.50"
// with C. Halves round away from zero (2.345 -> "2,35"); a number that rounds
// to zero shows without a minus sign.

#include <string>

#include "platform/data/Value.h"
#include "platform/data/Export.h"

namespace hlv {

struct HLV_DATA_API TNumberFormat {
    char thousandSep = ',';
    char decimalSep = '.';
};

struct HLV_DATA_API TFormatSettings {
    char thousandSep = ',';
    char decimalSep = '.';
    // Date order and separator for showing and reading dates, in the codes of
    // TDateTime::Format ("dd/mm/yyyy", "mm/dd/yyyy", "yyyy-mm-dd").
    std::string shortDateFormat = "yyyy-mm-dd";
    std::string timeFormat = "hh:nn:ss";
};

// The settings in force (C conventions until a host sets others).
HLV_DATA_API TFormatSettings FormatSettings();
HLV_DATA_API void SetFormatSettings(const TFormatSettings& s);
// Changes only the number separators.
HLV_DATA_API void SetNumberFormat(TNumberFormat f);
// Settings of a locale by name: "C" (also "POSIX" and ""), "pt_BR", "en_US",
// "en_GB", "de_DE", "es_ES", "pt_PT"; an encoding or modifier suffix
// ("pt_BR.UTF-8") is ignored. Throws std::invalid_argument for another name.
HLV_DATA_API TFormatSettings LocaleFormatSettings(const std::string& locale);
HLV_DATA_API void SetFormatLocale(const std::string& locale);

// ---- numbers
HLV_DATA_API std::string FormatFloat(const std::string& picture, double value);
HLV_DATA_API std::string FormatFloat(const std::string& picture, double value, const TFormatSettings& s);
// Plain text of a number for editing: up to 15 significant digits, the
// current decimal separator, no grouping ("1234,5").
HLV_DATA_API std::string FloatToStr(double value);
HLV_DATA_API std::string FloatToStr(double value, const TFormatSettings& s);
// Reads a number typed by a user: optional sign, digits with the current
// decimal separator and, optionally, thousands separators in their places
// ("1.234,50" with pt_BR); spaces around are ignored. Throws EConvertError.
HLV_DATA_API double StrToFloat(const std::string& text);
HLV_DATA_API double StrToFloat(const std::string& text, const TFormatSettings& s);
HLV_DATA_API bool TryStrToFloat(const std::string& text, double& out);
HLV_DATA_API bool TryStrToFloat(const std::string& text, double& out, const TFormatSettings& s);
// A 32-bit integer in decimal; throws EConvertError.
HLV_DATA_API std::int32_t StrToInt(const std::string& text);

// ---- dates
// The date in the short date format; DateTimeToStr adds the time when it is
// not midnight.
HLV_DATA_API std::string DateToStr(TDateTime d);
HLV_DATA_API std::string DateTimeToStr(TDateTime d);
HLV_DATA_API std::string DateToStr(TDateTime d, const TFormatSettings& s);
HLV_DATA_API std::string DateTimeToStr(TDateTime d, const TFormatSettings& s);
// Reads a date in the order and with the separator of the short date format,
// day and month with one or two digits, the year with four (or two: 00-49 are
// 2000-2049, 50-99 are 1950-1999). StrToDateTime also takes a space and
// "hh:nn" or "hh:nn:ss" after the date. Throws EConvertError.
HLV_DATA_API TDateTime StrToDate(const std::string& text);
HLV_DATA_API TDateTime StrToDateTime(const std::string& text);
HLV_DATA_API TDateTime StrToDateTime(const std::string& text, const TFormatSettings& s);
HLV_DATA_API bool TryStrToDateTime(const std::string& text, TDateTime& out);

}  // namespace hlv
