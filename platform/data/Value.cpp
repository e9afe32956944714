#include "platform/data/Value.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/data/Text.h"

namespace hlv {

namespace {

namespace chr = std::chrono;

// An instant is whole seconds since 1970-01-01 00:00 on no time zone; the
// calendar (proleptic Gregorian) is the standard library's.
chr::sys_seconds Instant(std::int64_t seconds) { return chr::sys_seconds{chr::seconds{seconds}}; }

// The day an instant falls on, rounded down so that times before 1970 still
// split into a day and a time of day.
chr::sys_days DayOf(std::int64_t seconds) { return chr::floor<chr::days>(Instant(seconds)); }

chr::year_month_day DateOf(std::int64_t seconds) { return chr::year_month_day{DayOf(seconds)}; }

chr::hh_mm_ss<chr::seconds> TimeOf(std::int64_t seconds) {
    return chr::hh_mm_ss<chr::seconds>{Instant(seconds) - DayOf(seconds)};
}

int YearNumber(const chr::year_month_day& date) { return static_cast<int>(date.year()); }
unsigned MonthNumber(const chr::year_month_day& date) { return static_cast<unsigned>(date.month()); }
unsigned DayNumber(const chr::year_month_day& date) { return static_cast<unsigned>(date.day()); }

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
    const chr::year_month yearMonth{chr::year{year}, chr::month{static_cast<unsigned>(month)}};
    // Checked as an int first: the calendar's day type holds only a byte.
    const unsigned lastDay = static_cast<unsigned>((yearMonth / chr::last).day());
    if (day < 1 || static_cast<unsigned>(day) > lastDay)
        throw std::invalid_argument("Invalid day " + std::to_string(day) + " for " + Pad(year, 4) + "-" + Pad(month, 2));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::invalid_argument("Invalid time " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                                    std::to_string(second));
    const chr::sys_days date{yearMonth / chr::day{static_cast<unsigned>(day)}};
    const chr::sys_seconds instant = date + chr::hours{hour} + chr::minutes{minute} + chr::seconds{second};
    return FromSeconds(instant.time_since_epoch().count());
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

int TDateTime::Year() const { return YearNumber(DateOf(seconds_)); }
int TDateTime::Month() const { return static_cast<int>(MonthNumber(DateOf(seconds_))); }
int TDateTime::Day() const { return static_cast<int>(DayNumber(DateOf(seconds_))); }
int TDateTime::Hour() const { return static_cast<int>(TimeOf(seconds_).hours().count()); }
int TDateTime::Minute() const { return static_cast<int>(TimeOf(seconds_).minutes().count()); }
int TDateTime::Second() const { return static_cast<int>(TimeOf(seconds_).seconds().count()); }

std::string TDateTime::ToIso() const {
    const chr::year_month_day date = DateOf(seconds_);
    std::string out = Pad(YearNumber(date), 4) + "-" + Pad(MonthNumber(date), 2) + "-" + Pad(DayNumber(date), 2);
    if (Instant(seconds_) != DayOf(seconds_))
        out += "T" + Pad(Hour(), 2) + ":" + Pad(Minute(), 2) + ":" + Pad(Second(), 2);
    return out;
}

std::string TDateTime::Format(const std::string& pattern) const {
    const chr::year_month_day date = DateOf(seconds_);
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
            out += Pad(YearNumber(date), 4);
            i += 4;
        } else if (at("yy")) {
            out += Pad(YearNumber(date) % 100, 2);
            i += 2;
        } else if (at("mm")) {
            out += Pad(MonthNumber(date), 2);
            i += 2;
        } else if (at("dd")) {
            out += Pad(DayNumber(date), 2);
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
