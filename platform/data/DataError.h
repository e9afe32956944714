#pragma once
// Errors of the data layer: a data set or field used the wrong way (closed,
// not editing, unknown field, value too long) and a text that does not read
// as the number or date it must be.

#include <stdexcept>
#include <string>
#include "platform/data/Export.h"

namespace hlv {

class HLV_DATA_API EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HLV_DATA_API EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace hlv
