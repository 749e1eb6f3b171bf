#include "server/LeaderboardCache.h"

#include <iterator>

namespace server {

LeaderboardCache::LeaderboardCache(std::chrono::microseconds lifetime, std::size_t maxPages)
    : lifetimeMicros_(lifetime.count()), maxPages_(maxPages) {}

std::uint64_t LeaderboardCache::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

// A clock that stepped back makes a page look read in the future: not fresh either.
bool LeaderboardCache::Fresh(const Page& page, std::int64_t nowMicros) const {
    return nowMicros >= page.readMicros && nowMicros - page.readMicros < lifetimeMicros_;
}

std::optional<std::string> LeaderboardCache::Find(const std::string& key,
                                                  std::int64_t nowMicros) const {
    std::lock_guard lock(mutex_);
    const auto it = pages_.find(key);
    if (it == pages_.end() || !Fresh(it->second, nowMicros)) return std::nullopt;
    return it->second.body;
}

void LeaderboardCache::Keep(const std::string& key, std::string body, std::uint64_t generation,
                            std::int64_t nowMicros) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || maxPages_ == 0) return;
    if (pages_.size() >= maxPages_ && !pages_.contains(key)) {
        for (auto it = pages_.begin(); it != pages_.end();) {
            it = Fresh(it->second, nowMicros) ? std::next(it) : pages_.erase(it);
        }
        // Still full of fresh pages: many pages are read at once, and any may go.
        if (pages_.size() >= maxPages_) pages_.erase(pages_.begin());
    }
    pages_[key] = Page{std::move(body), nowMicros};
}

void LeaderboardCache::Invalidate() {
    std::lock_guard lock(mutex_);
    ++generation_;
    pages_.clear();
}

}  // namespace server
