#pragma once
// Errors of the data layer: a data set or field used the wrong way (closed,
// not editing, unknown field, value too long) and a text that does not read
// as the number or date it must be.

#include <stdexcept>
#include <string>
#include "platform/data/Export.h"

namespace hlv {

// A failure whose text (what()) is a sentence for the user, in Portuguese,
// with what only the log needs (the server's own words, a code) kept apart
// in Detail(). A host shows what() and logs Detail(); any failure that is
// not an EUserError is a fault whose text is for the log only.
class HLV_DATA_API EUserError : public std::runtime_error {
public:
    explicit EUserError(const std::string& text, std::string detail = {})
        : std::runtime_error(text), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

class HLV_DATA_API EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that does not read as the number or date it must be: the user typed it.
class HLV_DATA_API EConvertError : public EUserError {
public:
    using EUserError::EUserError;
};

}  // namespace hlv
