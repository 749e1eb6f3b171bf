#pragma once

#include <span>
#include <string_view>

namespace server {

/// One step of the schema. Its statements are idempotent, so a step that two instances apply
/// at once, or that is re-run after a crash, leaves the same schema.
struct Migration {
    int version;
    std::span<const std::string_view> statements;
    /// Run after `statements` on the one engine: what the two keep differently (SQLite's
    /// triggers, PostgreSQL's columns for the counts its write statements keep).
    std::span<const std::string_view> sqliteStatements = {};
    std::span<const std::string_view> postgresStatements = {};
};

/// Every step in order. The SQL is the common subset of SQLite and PostgreSQL (and of the
/// distributed engines that speak PostgreSQL's protocol), apart from SQLite's own triggers.
std::span<const Migration> Migrations();

/// Counts every row of `statistics` into an empty `statistic_counts`.
std::string_view CountStatisticsStatement();

/// Players per statistic are counted in buckets of the value at kRankLevels levels, each
/// level's buckets kRankFanOut times wider than the one below, so a rank is a sum of at most
/// (kRankFanOut - 1) buckets per level however many players rank above. A bucket at `level`
/// holds the values v with (v + 2^31) >> (kRankBitsPerLevel * level) equal to it.
inline constexpr int kRankBitsPerLevel = 4;
inline constexpr int kRankFanOut = 1 << kRankBitsPerLevel;
inline constexpr int kRankLevels = 32 / kRankBitsPerLevel;

}  // namespace server
