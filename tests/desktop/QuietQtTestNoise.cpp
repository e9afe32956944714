// Every desktop test program keeps Qt's notices that tell nothing (the
// missing runtime folder) out of its output, as the programs do: the filter
// goes in before main makes the test's application object.
#include "tools/report/QtMessages.h"

namespace {

const bool kQuiet = [] {
    hlv::QuietQtNoise();
    return true;
}();

}  // namespace
