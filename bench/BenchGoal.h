// One line per measured goal, in one format, so scripts/run-benchmarks can gather every
// program's goals into one table at the end of `make bench`.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

enum class GoalIs { AtMost, Below, AtLeast };

/// Prints "GOAL | what | value unit | goal | met" and returns whether the goal is met.
inline bool ReportGoal(const std::string& what, double value, const std::string& unit, GoalIs is,
                       double goal) {
    const bool met = is == GoalIs::AtMost  ? value <= goal
                     : is == GoalIs::Below ? value < goal
                                           : value >= goal;
    const char* op = is == GoalIs::AtMost ? "<=" : is == GoalIs::Below ? "<" : ">=";
    std::printf("GOAL | %-58s | %12.3f %-7s | %s %g %s | %s\n", what.c_str(), value, unit.c_str(),
                op, goal, unit.c_str(), met ? "met" : "NOT MET");
    std::fflush(stdout);
    return met;
}

}  // namespace bench
