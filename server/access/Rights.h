#pragma once
// The checks of a caller's rights, inside the call's transaction. A missing
// right is a refusal in Portuguese, so nothing of the call is stored.

#include <string>
#include <vector>

#include "server/access/CallEnv.h"

namespace hlv::server {

// True when the caller holds the right for the company (the table for Classify).
bool HasRight(const CallEnv& env, Right right, const std::string& scope);
// Refuses when the caller lacks the right for the company (the table for Classify).
void RequireRight(const CallEnv& env, Right right, const std::string& scope);
// The companies among `companies` the caller may read.
std::vector<Company> ReadableOnly(const CallEnv& env, std::vector<Company> companies);

// The refusal texts.
namespace msg {
std::string NoRight(Right right, const std::string& scope);
std::string CalculationWouldUnblock(const std::string& company, YearMonth from, YearMonth blocked);
}  // namespace msg

}  // namespace hlv::server
