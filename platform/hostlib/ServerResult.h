#pragma once
// Checking an answer of the application server before it is used.

#include <utility>

#include "platform/data/Packet.h"
#include "platform/net/NetConnection.h"
#include "platform/hostlib/Export.h"

namespace hlv {

// Returns the answer's data packet (an empty packet when an accepted answer
// carries none). A refused answer never returns, and its message reaches the
// user exactly once:
//   raise true  - throws EServerRefusal carrying the server's message; the
//                 handler ends and the host's event loop shows the message;
//   raise false - shows the message here through the host services and then
//                 throws the silent abort, which the loop does not show.
// A refusal without a message carries "O servidor de aplicação recusou a
// operação.". helpContext is accepted and not used (no help files).
HLV_HOSTLIB_API DataPacket CheckResultServ(const TServerAnswer& answer, bool raise, int helpContext);
// The same for an answer nobody keeps (a call's result passed on at once):
// its packet is moved out instead of copied.
HLV_HOSTLIB_API DataPacket CheckResultServ(TServerAnswer&& answer, bool raise, int helpContext);

// The form every screen call takes: a refusal raises (raise true, no help).
inline DataPacket CheckResultServ(const TServerAnswer& answer) { return CheckResultServ(answer, true, 0); }
inline DataPacket CheckResultServ(TServerAnswer&& answer) { return CheckResultServ(std::move(answer), true, 0); }

}  // namespace hlv
