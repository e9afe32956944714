#pragma once
// A benchmark ratio against its goal: "goal <= 1.5: met" or "... MISSED".

#include <string>

namespace hlv::bench {

// goal is "<= X" or ">= X".
inline std::string GoalText(double ratio, const std::string& goal) {
    double bound = std::stod(goal.substr(2));
    bool met = goal.rfind("<=", 0) == 0 ? ratio <= bound : ratio >= bound;
    return "   goal " + goal + ": " + (met ? "met" : "MISSED");
}

}  // namespace hlv::bench
