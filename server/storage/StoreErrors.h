#pragma once
// Failures of a store that are not about the data.

#include <stdexcept>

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

}  // namespace hlv::server
