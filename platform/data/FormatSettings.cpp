#include "platform/data/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/Text.h"

namespace hlv {

namespace {

std::mutex& SettingsMutex() {
    static std::mutex m;
    return m;
}

TFormatSettings& Settings() {
    static TFormatSettings s;
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ---- number pictures

struct Section {
    std::string prefix;  // literal text before the first digit placeholder
    std::string suffix;  // literal text after it
    int intZeros = 0;    // '0' before the decimal point
    int decZeros = 0;    // '0' after it
    int decHashes = 0;   // '#' after it
    bool grouping = false;
    bool hasDigits = false;
};

std::vector<std::string> SplitSections(const std::string& picture) {
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : picture) {
        if (quote) {
            if (c == quote) quote = 0;
            out.back() += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out.back() += c;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

Section ParseSection(const std::string& text) {
    Section s;
    bool afterPoint = false;
    char quote = 0;
    for (char c : text) {
        std::string& literal = s.hasDigits ? s.suffix : s.prefix;
        if (quote) {
            if (c == quote) quote = 0;
            else literal += c;
            continue;
        }
        switch (c) {
            case '"':
            case '\'': quote = c; break;
            case '0':
                s.hasDigits = true;
                if (afterPoint) ++s.decZeros;
                else ++s.intZeros;
                break;
            case '#':
                s.hasDigits = true;
                if (afterPoint) ++s.decHashes;
                break;
            case '.':
                if (!afterPoint) {
                    afterPoint = true;
                    s.hasDigits = true;
                } else {
                    literal += c;
                }
                break;
            case ',':
                if (!afterPoint) s.grouping = true;
                else literal += c;
                break;
            default: literal += c;
        }
    }
    return s;
}

// The decimal digits of |value| with 15 significant digits, as an integer
// part and a fraction part ("1234", "5"), so that rounding works on the
// digits a user sees and not on the binary value (2.345 rounds to 2.35).
void DecimalDigits(double value, std::string& intPart, std::string& fracPart) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string sci(buf, r.ptr);  // d.dddddddddddddde[+-]xx
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, 1) + sci.substr(2, ePos - 2);
    const int exp = std::atoi(sci.c_str() + ePos + 1);
    const int pointAt = exp + 1;  // digits before the decimal point
    if (pointAt <= 0) {
        intPart = "0";
        fracPart = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (pointAt >= static_cast<int>(digits.size())) {
        intPart = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
        fracPart.clear();
    } else {
        intPart = digits.substr(0, static_cast<std::size_t>(pointAt));
        fracPart = digits.substr(static_cast<std::size_t>(pointAt));
    }
}

// Rounds the digit strings to `decimals` fraction digits, halves away from zero.
void RoundDigits(std::string& intPart, std::string& fracPart, int decimals) {
    const auto keep = static_cast<std::size_t>(decimals);
    if (fracPart.size() <= keep) {
        fracPart.append(keep - fracPart.size(), '0');
        return;
    }
    const bool up = fracPart[keep] >= '5';
    fracPart.resize(keep);
    if (!up) return;
    std::string all = intPart + fracPart;
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0; --i) {
        if (all[static_cast<std::size_t>(i)] == '9') {
            all[static_cast<std::size_t>(i)] = '0';
        } else {
            ++all[static_cast<std::size_t>(i)];
            break;
        }
    }
    if (i < 0) all.insert(all.begin(), '1');
    intPart = all.substr(0, all.size() - keep);
    fracPart = all.substr(all.size() - keep);
}

std::string Group(const std::string& digits, char sep) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[i];
        const std::size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

std::string FormatSection(const Section& sec, double absValue, bool minus, const TFormatSettings& s) {
    if (!sec.hasDigits) return sec.prefix + sec.suffix;
    std::string intPart, fracPart;
    DecimalDigits(absValue, intPart, fracPart);
    RoundDigits(intPart, fracPart, sec.decZeros + sec.decHashes);
    // Optional decimals that are zero are not shown.
    while (static_cast<int>(fracPart.size()) > sec.decZeros && fracPart.back() == '0') fracPart.pop_back();
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
    if (static_cast<int>(intPart.size()) < sec.intZeros)
        intPart.insert(0, static_cast<std::size_t>(sec.intZeros) - intPart.size(), '0');
    std::string number = sec.grouping ? Group(intPart, s.thousandSep) : intPart;
    if (!fracPart.empty()) number += s.decimalSep + fracPart;
    return (minus ? "-" : "") + sec.prefix + number + sec.suffix;
}

bool RoundsToZero(const Section& sec, double absValue) {
    std::string intPart, fracPart;
    DecimalDigits(absValue, intPart, fracPart);
    RoundDigits(intPart, fracPart, sec.decZeros + sec.decHashes);
    return (intPart + fracPart).find_first_not_of('0') == std::string::npos;
}

// ---- dates

struct DateOrder {
    char first, second, third;  // 'd', 'm', 'y'
    char separator;
};

DateOrder OrderOf(const std::string& format) {
    DateOrder o{'d', 'm', 'y', '/'};
    std::string order;
    bool sepFound = false;
    for (char c : format) {
        const char l = static_cast<char>(c | 0x20);
        if (l == 'd' || l == 'm' || l == 'y') {
            if (order.find(l) == std::string::npos) order += l;
        } else if (!sepFound) {
            o.separator = c;
            sepFound = true;
        }
    }
    if (order.size() == 3) {
        o.first = order[0];
        o.second = order[1];
        o.third = order[2];
    }
    return o;
}

bool ParseNumber(const std::string& s, int minDigits, int maxDigits, int& out) {
    if (static_cast<int>(s.size()) < minDigits || static_cast<int>(s.size()) > maxDigits) return false;
    if (!std::all_of(s.begin(), s.end(), IsDigit)) return false;
    out = std::atoi(s.c_str());
    return true;
}

bool ParseDateTime(const std::string& input, bool allowTime, const TFormatSettings& s, TDateTime& out) {
    const std::string text = Trim(input);
    const auto space = text.find(' ');
    const std::string datePart = text.substr(0, space);
    const std::string timePart = space == std::string::npos ? std::string() : Trim(text.substr(space));
    if (!timePart.empty() && !allowTime) return false;

    const DateOrder o = OrderOf(s.shortDateFormat);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto p = datePart.find(o.separator, start);
        parts.push_back(datePart.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    if (parts.size() != 3) return false;
    int day = 0, month = 0, year = 0;
    const char order[3] = {o.first, o.second, o.third};
    for (int i = 0; i < 3; ++i) {
        const std::string& part = parts[static_cast<std::size_t>(i)];
        if (order[i] == 'y') {
            if (!(part.size() == 2 || part.size() == 4) || !ParseNumber(part, 2, 4, year)) return false;
            if (part.size() == 2) year += year < 50 ? 2000 : 1900;
        } else if (!ParseNumber(part, 1, 2, order[i] == 'd' ? day : month)) {
            return false;
        }
    }
    int hour = 0, minute = 0, second = 0;
    if (!timePart.empty()) {
        std::vector<std::string> t;
        std::size_t ts = 0;
        for (;;) {
            const auto p = timePart.find(':', ts);
            t.push_back(timePart.substr(ts, p == std::string::npos ? std::string::npos : p - ts));
            if (p == std::string::npos) break;
            ts = p + 1;
        }
        if (t.size() < 2 || t.size() > 3) return false;
        if (!ParseNumber(t[0], 1, 2, hour) || !ParseNumber(t[1], 2, 2, minute)) return false;
        if (t.size() == 3 && !ParseNumber(t[2], 2, 2, second)) return false;
    }
    try {
        out = TDateTime::Encode(year, month, day, hour, minute, second);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

}  // namespace

TFormatSettings FormatSettings() {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return Settings();
}

void SetFormatSettings(const TFormatSettings& s) {
    if (s.decimalSep == s.thousandSep) throw std::invalid_argument("decimal and thousands separators must differ");
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Settings() = s;
}

void SetNumberFormat(TNumberFormat f) {
    TFormatSettings s = FormatSettings();
    s.thousandSep = f.thousandSep;
    s.decimalSep = f.decimalSep;
    SetFormatSettings(s);
}

TFormatSettings LocaleFormatSettings(const std::string& locale) {
    const std::string base = locale.substr(0, locale.find_first_of(".@"));
    struct Known {
        const char* name;
        TFormatSettings settings;
    };
    static const Known kKnown[] = {
        {"", {',', '.', "yyyy-mm-dd", "hh:nn:ss"}},
        {"C", {',', '.', "yyyy-mm-dd", "hh:nn:ss"}},
        {"POSIX", {',', '.', "yyyy-mm-dd", "hh:nn:ss"}},
        {"pt_BR", {'.', ',', "dd/mm/yyyy", "hh:nn:ss"}},
        {"pt_PT", {'.', ',', "dd/mm/yyyy", "hh:nn:ss"}},
        {"en_US", {',', '.', "mm/dd/yyyy", "hh:nn:ss"}},
        {"en_GB", {',', '.', "dd/mm/yyyy", "hh:nn:ss"}},
        {"de_DE", {'.', ',', "dd.mm.yyyy", "hh:nn:ss"}},
        {"es_ES", {'.', ',', "dd/mm/yyyy", "hh:nn:ss"}},
    };
    for (const Known& k : kKnown)
        if (base == k.name) return k.settings;
    throw std::invalid_argument("Unknown locale \"" + locale + "\"");
}

void SetFormatLocale(const std::string& locale) { SetFormatSettings(LocaleFormatSettings(locale)); }

std::string FormatFloat(const std::string& picture, double value) { return FormatFloat(picture, value, FormatSettings()); }

std::string FormatFloat(const std::string& picture, double value, const TFormatSettings& s) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (picture.empty()) return FloatToStr(value, s);
    const std::vector<std::string> texts = SplitSections(picture);
    const Section first = ParseSection(texts[0]);
    const double absValue = std::fabs(value);
    if (RoundsToZero(first, absValue)) {
        if (texts.size() >= 3 && !texts[2].empty()) return FormatSection(ParseSection(texts[2]), 0.0, false, s);
        return FormatSection(first, 0.0, false, s);
    }
    if (value < 0) {
        if (texts.size() >= 2 && !texts[1].empty()) return FormatSection(ParseSection(texts[1]), absValue, false, s);
        return FormatSection(first, absValue, true, s);
    }
    return FormatSection(first, absValue, false, s);
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& s) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string out(buf, r.ptr);
    for (char& c : out) {
        if (c == '.') c = s.decimalSep;
        else if (c == 'e') c = 'E';
    }
    return out;
}

bool TryStrToFloat(const std::string& text, double& out) { return TryStrToFloat(text, out, FormatSettings()); }

bool TryStrToFloat(const std::string& text, double& out, const TFormatSettings& s) {
    const std::string t = Trim(text);
    std::size_t i = 0;
    std::string normal;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        if (t[i] == '-') normal += '-';
        ++i;
    }
    // Integer part, with thousands separators only between groups of three.
    std::string intDigits;
    int groupLen = 0;
    bool grouped = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (IsDigit(c)) {
            intDigits += c;
            ++groupLen;
        } else if (c == s.thousandSep) {
            if (groupLen == 0 || (grouped && groupLen != 3) || (!grouped && groupLen > 3)) return false;
            grouped = true;
            groupLen = 0;
        } else {
            break;
        }
    }
    if (grouped && groupLen != 3) return false;
    std::string fracDigits;
    if (i < t.size() && t[i] == s.decimalSep) {
        for (++i; i < t.size() && IsDigit(t[i]); ++i) fracDigits += t[i];
    }
    if (intDigits.empty() && fracDigits.empty()) return false;
    normal += (intDigits.empty() ? "0" : intDigits) + (fracDigits.empty() ? "" : "." + fracDigits);
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::string exp = "e";
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) exp += t[i++];
        const std::size_t expStart = i;
        for (; i < t.size() && IsDigit(t[i]); ++i) exp += t[i];
        if (i == expStart) return false;
        normal += exp;
    }
    if (i != t.size()) return false;
    double v = 0;
    const auto r = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (r.ec != std::errc() || r.ptr != normal.data() + normal.size() || !std::isfinite(v)) return false;
    out = v == 0 ? 0.0 : v;  // no negative zero
    return true;
}

double StrToFloat(const std::string& text) { return StrToFloat(text, FormatSettings()); }

double StrToFloat(const std::string& text, const TFormatSettings& s) {
    double v = 0;
    if (!TryStrToFloat(text, v, s)) throw EConvertError("'" + text + "' não é um valor numérico válido.");
    return v;
}

std::int32_t StrToInt(const std::string& text) {
    const std::string t = Trim(text);
    const char* b = t.data();
    if (!t.empty() && t[0] == '+') ++b;
    std::int32_t v = 0;
    const auto r = std::from_chars(b, t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw EConvertError("'" + text + "' não é um número inteiro válido.");
    return v;
}

std::string DateToStr(TDateTime d) { return DateToStr(d, FormatSettings()); }
std::string DateTimeToStr(TDateTime d) { return DateTimeToStr(d, FormatSettings()); }
std::string DateToStr(TDateTime d, const TFormatSettings& s) { return d.Format(s.shortDateFormat); }

std::string DateTimeToStr(TDateTime d, const TFormatSettings& s) {
    std::string out = d.Format(s.shortDateFormat);
    if (d.Hour() != 0 || d.Minute() != 0 || d.Second() != 0) out += " " + d.Format(s.timeFormat);
    return out;
}

TDateTime StrToDate(const std::string& text) {
    TDateTime d;
    if (!ParseDateTime(text, false, FormatSettings(), d)) throw EConvertError("'" + text + "' não é uma data válida.");
    return d;
}

TDateTime StrToDateTime(const std::string& text) { return StrToDateTime(text, FormatSettings()); }

TDateTime StrToDateTime(const std::string& text, const TFormatSettings& s) {
    TDateTime d;
    if (!ParseDateTime(text, true, s, d)) throw EConvertError("'" + text + "' não é uma data e hora válida.");
    return d;
}

bool TryStrToDateTime(const std::string& text, TDateTime& out) {
    return ParseDateTime(text, true, FormatSettings(), out);
}

}  // namespace hlv
