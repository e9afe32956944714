#include "server/model/YearMonth.h"

#include <charconv>
#include <cstdio>

namespace hlv::server {

YearMonth YearMonth::Of(const TDateTime& date) { return YearMonth{date.Year(), date.Month()}; }

std::optional<YearMonth> YearMonth::FromKey(std::string_view key) {
    if (key.size() != 10 || key[4] != '-' || key[7] != '-' || key.substr(8) != "01") return std::nullopt;
    int y = 0;
    int m = 0;
    auto r1 = std::from_chars(key.data(), key.data() + 4, y);
    auto r2 = std::from_chars(key.data() + 5, key.data() + 7, m);
    if (r1.ec != std::errc() || r1.ptr != key.data() + 4 || r2.ec != std::errc() || r2.ptr != key.data() + 7)
        return std::nullopt;
    if (y < 1 || y > 9999 || m < 1 || m > 12) return std::nullopt;
    return YearMonth{y, m};
}

std::string YearMonth::Key() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-01", year, month);
    return buf;
}

std::string YearMonth::Display() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%04d", month, year);
    return buf;
}

TDateTime YearMonth::FirstDay() const { return TDateTime::Encode(year, month, 1); }

YearMonth YearMonth::Next() const { return month == 12 ? YearMonth{year + 1, 1} : YearMonth{year, month + 1}; }

YearMonth YearMonth::Prev() const { return month == 1 ? YearMonth{year - 1, 12} : YearMonth{year, month - 1}; }

bool IsFirstDayOfMonth(const TDateTime& date) {
    return date.Day() == 1 && date.Hour() == 0 && date.Minute() == 0 && date.Second() == 0;
}

std::string DisplayDate(const TDateTime& date) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
    return buf;
}

}  // namespace hlv::server
