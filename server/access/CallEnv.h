#pragma once
// What a method of a remote module runs with: the worker's store and who is
// calling. Rights are checked and the audit trail written through it.

#include "server/model/Access.h"
#include "server/storage/Store.h"

namespace hlv::server {

struct Caller {
    Actor actor;                 // the logged-in user (empty without authentication) and the address
    // True when the server authenticates users: every right is then checked
    // against the store. Without authentication everything is allowed, as on
    // a single-user loopback server.
    bool checkRights = false;
};

class RightsMemo;

struct CallEnv {
    IStore& store;
    Caller caller;
    // Set on a call answered from memory, outside any transaction: the
    // rights come from what the memo learnt at the database's present state.
    RightsMemo* rights = nullptr;

    // A method written against the store alone still runs (without rights of its own).
    operator IStore&() const { return store; }
};

}  // namespace hlv::server
