#pragma once
// SetTipoOper: applies a change packet of one operation-type list (inside
// the caller's write transaction; a refusal rolls all of it back).

#include "platform/data/Packet.h"
#include "server/storage/Store.h"

namespace hlv::server {

// Deletes, then inserts, classification rows. Refuses an unknown operation
// type or table, a type already classified in either list of the table, a
// list other than "C" or "D", any modify, and a delete of a row that is not
// stored.
void ApplyTipoOperChanges(IStore& store, const ChangePacket& delta);

}  // namespace hlv::server
