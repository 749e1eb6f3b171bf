/*
 * Measures elapsed real time on the steady clock, which adjustments to the system clock don't
 * disturb.
 */
#include "engine/core/Time.h"

#include <chrono>

namespace engine {

namespace {
const auto kProcessStart = std::chrono::steady_clock::now();
}

double Time::realtimeSinceStartup() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProcessStart).count();
}

}  // namespace engine
