// Picking rows needs the data sets; until they are in the tree a scripted
// pick is refused loudly rather than answered.
#include <stdexcept>

#include "platform/hostlib/ScriptedHostServices.h"

namespace hlv {
bool ScriptedHostServices::PickRow(TDataSource&, const std::string&) {
    throw std::logic_error("ScriptedHostServices::PickRow: data sets are not available yet");
}
}  // namespace hlv
