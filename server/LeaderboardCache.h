#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

/// Leaderboard replies as answered lately, kept at most `lifetime`, so that a board many
/// players read at once costs the database about one query per page and lifetime. Writes that
/// can move a board, made through this instance, drop every page (a player sees their own post
/// at once); what other instances write shows within the lifetime. Safe from many threads.
class LeaderboardCache {
public:
    explicit LeaderboardCache(std::chrono::microseconds lifetime = std::chrono::seconds(1),
                              std::size_t maxPages = 512);

    /// Taken before the store is read, and handed to Keep with what was read.
    std::uint64_t Generation() const;

    /// The body kept under `key`, unless it is older than the lifetime or a write came since.
    std::optional<std::string> Find(const std::string& key, std::int64_t nowMicros) const;

    /// Keeps a body read at `nowMicros`, unless a write came since `generation` was taken.
    void Keep(const std::string& key, std::string body, std::uint64_t generation,
              std::int64_t nowMicros);

    /// Drops every page: something they show may have changed.
    void Invalidate();

private:
    struct Page {
        std::string body;
        std::int64_t readMicros = 0;
    };

    bool Fresh(const Page& page, std::int64_t nowMicros) const;

    const std::int64_t lifetimeMicros_;
    const std::size_t maxPages_;
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, Page> pages_;
};

}  // namespace server
