#pragma once
// Failures of a store that are not about the data.

#include <stdexcept>
#include <string>

namespace hlv::server {

// Raised by a store operation when the database is momentarily busy (locked
// by another writer); the enclosing transaction runs its work again.
class StoreRetry : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when the database stays busy after every retry; never a refusal.
class StoreBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What went wrong beneath the data, in terms every store can report: the user
// is told the kind (in Portuguese, above the store), the log gets the
// store's own text.
enum class StoreFault {
    Other,     // anything else: a fault of the server itself
    DiskFull,  // no room left for the database
    Damaged,   // the database file is corrupt or not a database
    ReadOnly,  // the database cannot be written
    Io,        // the disk failed to read or write
};

class StoreFailure : public std::runtime_error {
public:
    StoreFailure(StoreFault fault, const std::string& what) : std::runtime_error(what), fault_(fault) {}
    StoreFault Fault() const { return fault_; }

private:
    StoreFault fault_;
};

}  // namespace hlv::server
