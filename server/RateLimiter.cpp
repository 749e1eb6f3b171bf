#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace server {
namespace {

// Past this many addresses, the full buckets are forgotten: they hold nothing a fresh one
// would not.
constexpr std::size_t kMaxAddresses = 100000;

}  // namespace

RateLimiter::RateLimiter(int perMinute) : perMinute_(std::max(0, perMinute)) {}

std::optional<int> RateLimiter::Acquire(const std::string& address, TimePoint now) {
    if (perMinute_ == 0) return std::nullopt;
    const double capacity = perMinute_;
    const double perSecond = capacity / 60.0;
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMaxAddresses && !buckets_.contains(address)) ForgetFullBuckets(now);
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{capacity, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double elapsed =
            std::max(0.0, std::chrono::duration<double>(now - bucket.updated).count());
        bucket.tokens = std::min(capacity, bucket.tokens + elapsed * perSecond);
        bucket.updated = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / perSecond)));
}

void RateLimiter::ForgetFullBuckets(TimePoint now) {
    const double perSecond = perMinute_ / 60.0;
    std::erase_if(buckets_, [&](const auto& entry) {
        const double elapsed = std::chrono::duration<double>(now - entry.second.updated).count();
        return entry.second.tokens + elapsed * perSecond >= perMinute_;
    });
    // Under a flood of fresh addresses every bucket may still be spending: start over rather
    // than grow without bound.
    if (buckets_.size() >= kMaxAddresses) buckets_.clear();
}

}  // namespace server
