#pragma once
// A month of the calendar, the unit in which revenue is kept. Months are
// stored as the text of their first day ("2024-03-01"), which sorts in time.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data/Value.h"

namespace hlv::server {

struct YearMonth {
    int year = 1;
    int month = 1;  // 1..12

    // The month that holds the date (its day and time are ignored).
    static YearMonth Of(const TDateTime& date);
    // Reads the stored form "YYYY-MM-01"; nullopt for anything else.
    static std::optional<YearMonth> FromKey(std::string_view key);

    // "YYYY-MM-01": the stored and sorted form.
    std::string Key() const;
    // "MM/YYYY": the form shown to the user in messages.
    std::string Display() const;
    // The first day of the month at midnight.
    TDateTime FirstDay() const;

    YearMonth Next() const;
    YearMonth Prev() const;

    friend bool operator==(const YearMonth&, const YearMonth&) = default;
    friend auto operator<=>(const YearMonth&, const YearMonth&) = default;
};

// The first and the last month a date may name (years 1 to 9999).
inline constexpr YearMonth kFirstMonth{1, 1};
inline constexpr YearMonth kLastMonth{9999, 12};

// True when the date is midnight of the first day of a month.
bool IsFirstDayOfMonth(const TDateTime& date);

// "dd/mm/yyyy": a date as the user reads it in messages.
std::string DisplayDate(const TDateTime& date);

}  // namespace hlv::server
