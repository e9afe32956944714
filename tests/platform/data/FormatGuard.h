#pragma once
// Sets the process-wide format settings for one test and puts the previous
// ones back afterwards, so tests do not depend on each other's order.

#include "platform/data/FormatSettings.h"

namespace hlv::test {

class FormatGuard {
public:
    explicit FormatGuard(const char* locale) : saved_(FormatSettings()) { SetFormatLocale(locale); }
    ~FormatGuard() { SetFormatSettings(saved_); }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

private:
    TFormatSettings saved_;
};

}  // namespace hlv::test
