#pragma once
// The values a field holds and a packet carries: null, text, double,
// date-time and 32-bit integer.

#include <cstdint>
#include <string>
#include <variant>
#include "platform/data/Export.h"

namespace hlv {

// A calendar date and time of day, without time zone (as the fiscal data is
// kept). Stored as seconds since 1970-01-01 00:00:00 so it sorts and compares.
class HLV_DATA_API TDateTime {
public:
    TDateTime() = default;
    static TDateTime FromSeconds(std::int64_t s) { TDateTime t; t.seconds_ = s; return t; }
    // Throws std::invalid_argument for an impossible date or time.
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS"; throws std::invalid_argument otherwise.
    static TDateTime FromIso(const std::string& text);

    std::int64_t Seconds() const { return seconds_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // "YYYY-MM-DD" when the time is midnight, "YYYY-MM-DDTHH:MM:SS" otherwise.
    std::string ToIso() const;
    // Subset of the classic date format codes: yyyy, yy, mm, dd, hh, nn, ss.
    std::string Format(const std::string& pattern) const;

    friend bool operator==(const TDateTime&, const TDateTime&) = default;
    friend auto operator<=>(const TDateTime&, const TDateTime&) = default;

private:
    std::int64_t seconds_ = 0;
};

// Today's date and time on the local clock.
HLV_DATA_API TDateTime Now();

enum class TFieldType { ftString, ftFloat, ftDateTime, ftInteger };

// Name used for the type on the wire: "string", "float", "datetime", "integer".
HLV_DATA_API const char* FieldTypeName(TFieldType t);
// Throws std::invalid_argument for an unknown name.
HLV_DATA_API TFieldType FieldTypeFromName(const std::string& name);

struct HLV_DATA_API Null {
    friend bool operator==(Null, Null) { return true; }
};

class HLV_DATA_API Value {
public:
    using Storage = std::variant<Null, std::string, double, TDateTime, std::int32_t>;

    Value() = default;
    Value(Null) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(double d) : v_(d) {}
    Value(TDateTime t) : v_(t) {}
    Value(std::int32_t i) : v_(i) {}

    bool IsNull() const { return std::holds_alternative<Null>(v_); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }
    bool IsDouble() const { return std::holds_alternative<double>(v_); }
    bool IsDateTime() const { return std::holds_alternative<TDateTime>(v_); }
    bool IsInteger() const { return std::holds_alternative<std::int32_t>(v_); }

    // Exact accessors: throw std::bad_variant_access on another kind.
    const std::string& AsString() const { return std::get<std::string>(v_); }
    double AsDouble() const { return std::get<double>(v_); }
    TDateTime AsDateTime() const { return std::get<TDateTime>(v_); }
    std::int32_t AsInteger() const { return std::get<std::int32_t>(v_); }

    const Storage& Raw() const { return v_; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage v_;
};

}  // namespace hlv
