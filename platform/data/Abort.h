#pragma once
// The silent abort: ends the running handler and the operation that called it
// without anything shown to the user. Hosts never display it.

#include <stdexcept>
#include "platform/data/Export.h"

namespace hlv {

class HLV_DATA_API EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace hlv
