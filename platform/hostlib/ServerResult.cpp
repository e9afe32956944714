#include "platform/hostlib/ServerResult.h"

#include "platform/hostlib/Errors.h"
#include "platform/hostlib/StrUtils.h"

namespace hlv {

DataPacket CheckResultServ(const TServerAnswer& answer, bool raise, int) {
    if (answer.ok) return answer.data ? *answer.data : DataPacket{};
    std::string message = EmptyString(answer.message) ? "O servidor de aplicação recusou a operação." : answer.message;
    if (raise) throw EServerRefusal(message);
    MensErro(message, true);
    return {};  // not reached: MensErro raised
}

}  // namespace hlv
