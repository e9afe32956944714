#pragma once
// The checks of a caller's rights, inside the call's transaction. A missing
// right is a refusal in Portuguese, so nothing of the call is stored.

#include <string>
#include <unordered_map>
#include <vector>

#include "server/access/CallEnv.h"

namespace hlv::server {

// True when the caller holds the right for the company (the table for Classify).
bool HasRight(const CallEnv& env, Right right, const std::string& scope);
// Refuses when the caller lacks the right for the company (the table for Classify).
void RequireRight(const CallEnv& env, Right right, const std::string& scope);
// The companies among `companies` the caller may read.
std::vector<Company> ReadableOnly(const CallEnv& env, std::vector<Company> companies);

// What HasRight answered for a user, a right and a scope, while the database
// stays as it was when the memo was last cleared (its owner clears it when
// the database's stamp moves). A question it has no answer for is asked of
// the store, in a read transaction of its own.
class RightsMemo {
public:
    bool Has(IStore& store, const std::string& user, Right right, const std::string& scope);
    void Clear() { known_.clear(); }
    std::size_t Size() const { return known_.size(); }

private:
    static constexpr std::size_t kMax = 4096;  // answers kept; all are forgotten past that
    std::unordered_map<std::string, bool> known_;
    std::string key_;  // reused, so that a known answer costs no allocation
};

// The refusal texts.
namespace msg {
std::string NoRight(Right right, const std::string& scope);
std::string CalculationWouldUnblock(const std::string& company, YearMonth from, YearMonth blocked);
}  // namespace msg

}  // namespace hlv::server
