#pragma once
// Small text routines the screens use on codes and typed values.

#include <string>
#include <type_traits>
#include "platform/hostlib/Export.h"

namespace hlv {

// True for a text that is empty or holds only blanks (spaces, tabs, line
// breaks and other control characters): a masked edit left blank reads as
// spaces, and that is "not informed" too.
HLV_HOSTLIB_API bool EmptyString(const std::string& text);

// The text without the blanks (characters up to and including the space) at
// either end; inner blanks are kept.
HLV_HOSTLIB_API std::string AllTrim(const std::string& text);

// Brings a numeric code to width characters: outer blanks are dropped and a
// code of digits only is padded with leading zeros ("1" -> "01" at 2,
// "00001" at 5). A digit code longer than width loses leading zeros down to
// width ("007" -> "07" at 2) and is otherwise returned as it is ("123" at 2),
// as is any code holding a character that is not a digit ("A1", "1 2"); an
// empty or blank code gives "". Nothing is ever cut, so a wrong code still
// reaches its check and is refused there. Throws std::invalid_argument for a
// width below 1.
HLV_HOSTLIB_API std::string Ajusta(const std::string& text, int width);

// a when flag is true, else b. Both arguments are evaluated, as with any
// function call.
template <class T>
T iif(bool flag, T a, T b) {
    return flag ? a : b;
}
inline std::string iif(bool flag, const char* a, const char* b) { return flag ? a : b; }
inline std::string iif(bool flag, const std::string& a, const std::string& b) { return flag ? a : b; }
template <class T, class U>
    requires std::is_arithmetic_v<T> && std::is_arithmetic_v<U>
std::common_type_t<T, U> iif(bool flag, T a, U b) {
    return flag ? static_cast<std::common_type_t<T, U>>(a) : static_cast<std::common_type_t<T, U>>(b);
}

}  // namespace hlv
