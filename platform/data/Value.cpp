#include "platform/data/Value.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/data/Text.h"

namespace hlv {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-date
// algorithm): exact for every year an int holds, no table, no time zone.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2 ? 1 : 0), m, d};
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Floor division so times before 1970 still split into a day and a time of day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t DayNumber(std::int64_t seconds) { return FloorDiv(seconds, kSecondsPerDay); }
std::int64_t SecondOfDay(std::int64_t seconds) { return seconds - DayNumber(seconds) * kSecondsPerDay; }

// Reads exactly `n` decimal digits at `pos`.
bool Digits(const std::string& s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

std::string Pad(std::int64_t v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    return buf;
}

}  // namespace

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1 || year > 9999) throw std::invalid_argument("Invalid year " + std::to_string(year));
    if (month < 1 || month > 12) throw std::invalid_argument("Invalid month " + std::to_string(month));
    if (day < 1 || day > DaysInMonth(year, month))
        throw std::invalid_argument("Invalid day " + std::to_string(day) + " for " + Pad(year, 4) + "-" + Pad(month, 2));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::invalid_argument("Invalid time " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                                    std::to_string(second));
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return FromSeconds(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

TDateTime TDateTime::FromIso(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const bool dateOk = Digits(text, 0, 4, y) && text.size() >= 10 && text[4] == '-' && Digits(text, 5, 2, mo) &&
                        text[7] == '-' && Digits(text, 8, 2, d);
    bool ok = dateOk && text.size() == 10;
    if (dateOk && text.size() == 19)
        ok = text[10] == 'T' && Digits(text, 11, 2, h) && text[13] == ':' && Digits(text, 14, 2, mi) &&
             text[16] == ':' && Digits(text, 17, 2, s);
    if (!ok) throw std::invalid_argument("Invalid date \"" + text + "\" (expected YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
    return Encode(y, mo, d, h, mi, s);
}

int TDateTime::Year() const { return static_cast<int>(CivilFromDays(DayNumber(seconds_)).year); }
int TDateTime::Month() const { return static_cast<int>(CivilFromDays(DayNumber(seconds_)).month); }
int TDateTime::Day() const { return static_cast<int>(CivilFromDays(DayNumber(seconds_)).day); }
int TDateTime::Hour() const { return static_cast<int>(SecondOfDay(seconds_) / 3600); }
int TDateTime::Minute() const { return static_cast<int>(SecondOfDay(seconds_) % 3600 / 60); }
int TDateTime::Second() const { return static_cast<int>(SecondOfDay(seconds_) % 60); }

std::string TDateTime::ToIso() const {
    const Civil c = CivilFromDays(DayNumber(seconds_));
    std::string out = Pad(c.year, 4) + "-" + Pad(c.month, 2) + "-" + Pad(c.day, 2);
    if (SecondOfDay(seconds_) != 0) out += "T" + Pad(Hour(), 2) + ":" + Pad(Minute(), 2) + ":" + Pad(Second(), 2);
    return out;
}

std::string TDateTime::Format(const std::string& pattern) const {
    const Civil c = CivilFromDays(DayNumber(seconds_));
    std::string out;
    std::size_t i = 0;
    auto at = [&](const char* code) { return StartsWithText(std::string_view(pattern).substr(i), code); };
    while (i < pattern.size()) {
        const char ch = pattern[i];
        if (ch == '"' || ch == '\'') {  // quoted literal text
            const std::size_t end = pattern.find(ch, i + 1);
            const std::size_t stop = end == std::string::npos ? pattern.size() : end;
            out.append(pattern, i + 1, stop - i - 1);
            i = stop == pattern.size() ? stop : stop + 1;
        } else if (at("yyyy")) {
            out += Pad(c.year, 4);
            i += 4;
        } else if (at("yy")) {
            out += Pad(c.year % 100, 2);
            i += 2;
        } else if (at("mm")) {
            out += Pad(c.month, 2);
            i += 2;
        } else if (at("dd")) {
            out += Pad(c.day, 2);
            i += 2;
        } else if (at("hh")) {
            out += Pad(Hour(), 2);
            i += 2;
        } else if (at("nn")) {
            out += Pad(Minute(), 2);
            i += 2;
        } else if (at("ss")) {
            out += Pad(Second(), 2);
            i += 2;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}

TDateTime Now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    return TDateTime::Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec > 59 ? 59 : local.tm_sec);
}

const char* FieldTypeName(TFieldType t) {
    switch (t) {
        case TFieldType::ftString: return "string";
        case TFieldType::ftFloat: return "float";
        case TFieldType::ftDateTime: return "datetime";
        case TFieldType::ftInteger: return "integer";
    }
    return "unknown";
}

TFieldType FieldTypeFromName(const std::string& name) {
    for (TFieldType t : {TFieldType::ftString, TFieldType::ftFloat, TFieldType::ftDateTime, TFieldType::ftInteger})
        if (name == FieldTypeName(t)) return t;
    throw std::invalid_argument("Unknown field type \"" + name + "\"");
}

}  // namespace hlv
