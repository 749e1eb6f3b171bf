#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

/// Attempts per address and minute, as a token bucket: an address may spend `perMinute` at
/// once, and earns them back evenly over a minute. It lives in the server's memory: each
/// instance behind a load balancer counts on its own.
class RateLimiter {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    /// `perMinute` 0 lets everything through.
    explicit RateLimiter(int perMinute);

    /// Nothing when `address` may go ahead (and counts the attempt); else how long until it
    /// may, in whole seconds, at least 1.
    std::optional<int> Acquire(const std::string& address, TimePoint now);

private:
    struct Bucket {
        double tokens = 0;
        TimePoint updated;
    };

    void ForgetFullBuckets(TimePoint now);

    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
