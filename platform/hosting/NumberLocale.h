#pragma once
// The number format a host uses when the user named none.

#include <string>

#include "platform/hosting/Export.h"
#include "platform/program/Environment.h"

namespace hlv {

// With no option and no configuration naming one: the locale of the first of
// LC_ALL, LC_NUMERIC and LANG that is set and not empty, when the number
// format knows it and it is not C or POSIX ("C.UTF-8" included); otherwise
// pt_BR, the locale of this product's users. A machine left at C must not
// make "1.250,50" a number the screen cannot read.
HLV_HOSTING_API std::string DefaultNumberLocale(const TEnvironmentLookup& env);

// Whether the number format knows the locale name ("pt_BR", "en_US.UTF-8",
// "C"), so that a host can refuse an unknown name from its options or its
// settings file before it is used.
HLV_HOSTING_API bool KnownNumberLocale(const std::string& name);

}  // namespace hlv
