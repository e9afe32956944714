#pragma once
// SetReceitaBruta: applies a change packet of months (inside the caller's
// write transaction; a refusal rolls all of it back).

#include "platform/data/Packet.h"
#include "server/storage/Store.h"

namespace hlv::server {

// Deletes, then modifies, then inserts. Refuses (naming the month and the
// reason) a month that is not the first day of a month, one that exists
// already, a negative amount, an unknown company or table, a status other
// than "P" or "C", a change of company, table or month, any change or
// delete of a blocked month, and any change or delete whose original row no
// longer matches the stored one.
void ApplyMonthChanges(IStore& store, const ChangePacket& delta);

}  // namespace hlv::server
