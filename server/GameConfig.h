#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace server {

/// How a posted statistic value combines with the stored one.
enum class Aggregation {
    Max,   ///< keep the highest value posted
    Sum,   ///< add, saturating at the 32-bit bounds
    Last,  ///< keep the value posted last
};

/// Bounds on what one request may carry. Anything past them is refused before the store sees it.
struct Limits {
    std::size_t maxBodyBytes = 64 * 1024;  ///< past this: 413 PayloadTooLarge
    std::size_t maxNameChars = 64;         ///< statistic names, data keys, custom ids (UTF-8 chars)
    std::size_t maxValueBytes = 4 * 1024;  ///< one data value
    std::size_t maxItemsPerRequest = 25;   ///< statistics or keys in one request
    int maxLeaderboardEntries = 100;       ///< `max` of a leaderboard read
    std::size_t maxKeysPerPlayer = 500;    ///< data keys one player may hold
    std::size_t maxDataBytesPerPlayer = 1024 * 1024;  ///< bytes of keys and values, per player
};

/// The values a statistic accepts in one post; others are refused (400 InvalidRequest).
struct StatisticRange {
    std::int32_t min = std::numeric_limits<std::int32_t>::min();
    std::int32_t max = std::numeric_limits<std::int32_t>::max();
    bool operator==(const StatisticRange&) const = default;
};

/// The statistics a title keeps and the request limits: the server's `--config` file.
struct GameConfig {
    std::map<std::string, Aggregation> statistics = {
        {"Max Distance", Aggregation::Max},
        {"Total Distance", Aggregation::Sum},
        {"Total Runs", Aggregation::Sum},
    };
    /// Bounds of the statistics that have any; the others take every 32-bit value.
    std::map<std::string, StatisticRange> ranges;
    Limits limits;

    /// The accepted range of a statistic (all 32-bit values when it has none).
    StatisticRange RangeOf(const std::string& statistic) const {
        const auto it = ranges.find(statistic);
        return it == ranges.end() ? StatisticRange{} : it->second;
    }
};

/// Reads a configuration from JSON text. On failure returns nothing and says why in `error`.
std::optional<GameConfig> ParseGameConfig(const std::string& jsonText, std::string& error);

/// Reads a configuration file; the error names the file.
std::optional<GameConfig> LoadGameConfig(const std::string& path, std::string& error);

}  // namespace server
