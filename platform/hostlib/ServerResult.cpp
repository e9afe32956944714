#include "platform/hostlib/ServerResult.h"

#include "platform/data/Abort.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/StrUtils.h"

namespace hlv {

namespace {

[[noreturn]] void Refuse(const TServerAnswer& answer, bool raise) {
    std::string message = EmptyString(answer.message) ? "O servidor de aplicação recusou a operação." : answer.message;
    if (raise) throw EServerRefusal(message);
    MensErro(message, true);
    Abort();  // not reached: MensErro raised
}

}  // namespace

DataPacket CheckResultServ(const TServerAnswer& answer, bool raise, int) {
    if (answer.ok) return answer.data ? *answer.data : DataPacket{};
    Refuse(answer, raise);
}

DataPacket CheckResultServ(TServerAnswer&& answer, bool raise, int) {
    if (answer.ok) return answer.data ? std::move(*answer.data) : DataPacket{};
    Refuse(answer, raise);
}

}  // namespace hlv
