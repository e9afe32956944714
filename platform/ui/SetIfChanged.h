#pragma once
// The rule every property setter of the controls follows: a value equal to
// the stored one changes nothing and tells no one.

#include <utility>

namespace hlv {

// Stores value in field unless they are equal; true when the field changed
// (the setter then tells the form which property changed).
template <class T, class V>
bool SetIfChanged(T& field, V&& value) {
    if (field == value) return false;
    field = std::forward<V>(value);
    return true;
}

}  // namespace hlv
