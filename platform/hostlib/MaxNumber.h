#pragma once
// Keeps a number being typed within a number of integer and decimal digits.
// Meant for a key-press handler: it sees the editor's text, its selection and
// the typed character, and refuses the character by turning it into the null
// character, so the editor never receives it.

#include <string>
#include "platform/hostlib/Export.h"

namespace hlv {

// The typed key replaces the selection [selStart, selStart + selLength) of
// text, counted in characters of the UTF-8 text as editors count them
// (positions are clamped to the text). The key passes when it is a
// control character (backspace, Enter, Escape, Ctrl+C/V/X...) or the null
// character, or when the resulting text is still a number being typed:
//   an optional '-' as its first character, then digits with at most one
//   decimal separator and no more than intDigits digits before the separator
//   and decDigits after it (every digit counts, leading zeros included;
//   decDigits 0 allows no separator). The separators are those of the
//   current FormatSettings: in pt_BR ',' is the decimal one and '.' groups
//   thousands ("1.234,56"); in C the other way round. A grouping separator is
//   taken after any digit and counts as no digit; one out of place
//   ("1234.5" in pt_BR) is left in the text for StrToFloat to refuse with its
//   message, rather than dropped so that the digits after it make another
//   number.
// Any other key is refused: key becomes '\0' and the result is false. The
// text itself is never changed. Throws std::invalid_argument for negative
// digit counts.
HLV_HOSTLIB_API bool MaxNumber(const std::string& text, int intDigits, int decDigits, char& key, int selStart, int selLength);
HLV_HOSTLIB_API bool MaxNumber(const std::string& text, int intDigits, int decDigits, char32_t& key, int selStart, int selLength);

}  // namespace hlv
