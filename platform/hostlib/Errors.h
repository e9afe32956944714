#pragma once
// Showing a refusal to the user and ending the handler that found it.

#include <string>
#include "platform/hostlib/Export.h"

namespace hlv {

// Shows text once as an error through the host services. With raise true it
// then throws the silent abort (hlv::EAbort), which ends the running handler
// and the data-set operation that called it without the host's event loop
// showing anything more. With raise false it returns after the message.
HLV_HOSTLIB_API void MensErro(const std::string& text, bool raise);

}  // namespace hlv
