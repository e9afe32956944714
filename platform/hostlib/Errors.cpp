#include "platform/hostlib/Errors.h"

#include "platform/data/Abort.h"
#include "platform/hostlib/HostServices.h"

namespace hlv {

void MensErro(const std::string& text, bool raise) {
    HostServices().ShowError(text);
    if (raise) Abort();
}

}  // namespace hlv
