#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace server {

/// Wall-clock time as the server sees it. Tests replace it to expire tickets without waiting.
using Clock = std::function<std::chrono::system_clock::time_point()>;

inline Clock SystemClock() {
    return [] { return std::chrono::system_clock::now(); };
}

/// Microseconds since the Unix epoch: how the stores keep every time.
inline std::int64_t ToMicros(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace server
