#include "server/Schema.h"

namespace server {
namespace {

// Times are microseconds since the Unix epoch. Statistic values are kept in 64 bits so that a
// sum can be computed before it is clamped to the 32-bit range.
constexpr std::string_view kVersion1[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id TEXT PRIMARY KEY,"
    " created_at BIGINT NOT NULL)",

    // One row per way of signing in; the primary key is what makes racing first logins
    // converge on one player.
    "CREATE TABLE IF NOT EXISTS accounts ("
    " platform TEXT NOT NULL,"
    " account_id TEXT NOT NULL,"
    " player_id TEXT NOT NULL,"
    " user_name TEXT,"
    " PRIMARY KEY (platform, account_id))",
    "CREATE INDEX IF NOT EXISTS accounts_by_player ON accounts (player_id)",

    "CREATE TABLE IF NOT EXISTS sessions ("
    " ticket_hash TEXT PRIMARY KEY,"
    " player_id TEXT NOT NULL,"
    " expires_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sessions_by_player ON sessions (player_id, expires_at)",

    // reached_at is when the value last changed: the tie-break of the leaderboard.
    "CREATE TABLE IF NOT EXISTS statistics ("
    " player_id TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " value BIGINT NOT NULL,"
    " reached_at BIGINT NOT NULL,"
    " PRIMARY KEY (player_id, name))",
    "CREATE INDEX IF NOT EXISTS statistics_ranking"
    " ON statistics (name, value DESC, reached_at, player_id)",

    "CREATE TABLE IF NOT EXISTS player_data ("
    " player_id TEXT NOT NULL,"
    " data_key TEXT NOT NULL,"
    " value TEXT NOT NULL,"
    " updated_at BIGINT NOT NULL,"
    " PRIMARY KEY (player_id, data_key))",
};

constexpr std::string_view kVersion2[] = {
    // The periodic sweep finds expired sessions by their end.
    "CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions (expires_at)",

    // Writes already applied, by the key their sender gave; the outcome is answered again to a
    // copy of the write. Kept at least a week (the sweep removes older ones).
    "CREATE TABLE IF NOT EXISTS idempotency_keys ("
    " player_id TEXT NOT NULL,"
    " idempotency_key TEXT NOT NULL,"
    " created_at BIGINT NOT NULL,"
    " status INTEGER NOT NULL,"
    " body TEXT NOT NULL,"
    " PRIMARY KEY (player_id, idempotency_key))",
    "CREATE INDEX IF NOT EXISTS idempotency_keys_by_age ON idempotency_keys (created_at)",

    // Facts about the store itself, such as the check value of the custom-id key.
    "CREATE TABLE IF NOT EXISTS server_settings ("
    " name TEXT PRIMARY KEY,"
    " value TEXT NOT NULL)",
};

// The players of each statistic counted by buckets of their value (see kRankLevels), kept in
// the writes' own transactions: the rank of a value is then a sum over a bounded number of
// buckets, where a COUNT over everyone above grows with the rank. On SQLite triggers keep them,
// whatever writes the table; on PostgreSQL the store's write statements do, and rows written
// by hand need Store::RecountRanks.
constexpr std::string_view kVersion3[] = {
    "CREATE TABLE IF NOT EXISTS statistic_levels (level INTEGER PRIMARY KEY)",
    "INSERT INTO statistic_levels (level) VALUES (0), (1), (2), (3), (4), (5), (6), (7)"
    " ON CONFLICT (level) DO NOTHING",
    // PostgreSQL spreads a bucket over shards by player, so that concurrent writers rarely wait
    // on one row's lock; a bucket's count is the sum of its shards, any of which may be
    // negative. SQLite writes one at a time and keeps shard 0 only.
    "CREATE TABLE IF NOT EXISTS statistic_counts ("
    " name TEXT NOT NULL,"
    " level INTEGER NOT NULL,"
    " bucket BIGINT NOT NULL,"
    " shard INTEGER NOT NULL,"
    " players BIGINT NOT NULL,"
    " PRIMARY KEY (name, level, bucket, shard))",
};

// The SQL below spells the levels out.
static_assert(kRankBitsPerLevel == 4 && kRankLevels == 8);

#define BRAMBURY_BUCKET(row) "((" row ".value + 2147483648) >> (4 * level))"
#define BRAMBURY_ADD_TO_COUNTS                            \
    " ON CONFLICT (name, level, bucket, shard) DO UPDATE" \
    " SET players = statistic_counts.players + excluded.players;"

// After the SQLite triggers, in the same transaction, so that no write lands between the two.
constexpr std::string_view kCountExistingStatistics =
    "INSERT INTO statistic_counts (name, level, bucket, shard, players)"
    " SELECT s.name, l.level, (s.value + 2147483648) >> (4 * l.level), 0, COUNT(*)"
    " FROM statistics AS s CROSS JOIN statistic_levels AS l WHERE true"
    " GROUP BY s.name, l.level, (s.value + 2147483648) >> (4 * l.level)";

constexpr std::string_view kVersion3Sqlite[] = {
    "CREATE TRIGGER IF NOT EXISTS statistics_counted_insert AFTER INSERT ON statistics BEGIN"
    " INSERT INTO statistic_counts (name, level, bucket, shard, players)"
    " SELECT NEW.name, level, " BRAMBURY_BUCKET("NEW") ", 0, 1 FROM statistic_levels WHERE true"
    BRAMBURY_ADD_TO_COUNTS " END",

    "CREATE TRIGGER IF NOT EXISTS statistics_counted_update AFTER UPDATE OF name, value"
    " ON statistics WHEN OLD.value <> NEW.value OR OLD.name <> NEW.name BEGIN"
    " INSERT INTO statistic_counts (name, level, bucket, shard, players)"
    " SELECT OLD.name, level, " BRAMBURY_BUCKET("OLD") ", 0, -1 FROM statistic_levels"
    " WHERE OLD.name <> NEW.name OR " BRAMBURY_BUCKET("OLD") " <> " BRAMBURY_BUCKET("NEW")
    BRAMBURY_ADD_TO_COUNTS
    " INSERT INTO statistic_counts (name, level, bucket, shard, players)"
    " SELECT NEW.name, level, " BRAMBURY_BUCKET("NEW") ", 0, 1 FROM statistic_levels"
    " WHERE OLD.name <> NEW.name OR " BRAMBURY_BUCKET("OLD") " <> " BRAMBURY_BUCKET("NEW")
    BRAMBURY_ADD_TO_COUNTS " END",

    "CREATE TRIGGER IF NOT EXISTS statistics_counted_delete AFTER DELETE ON statistics BEGIN"
    " INSERT INTO statistic_counts (name, level, bucket, shard, players)"
    " SELECT OLD.name, level, " BRAMBURY_BUCKET("OLD") ", 0, -1 FROM statistic_levels WHERE true"
    BRAMBURY_ADD_TO_COUNTS " END",

    kCountExistingStatistics,
};

#undef BRAMBURY_BUCKET
#undef BRAMBURY_ADD_TO_COUNTS

// PostgreSQL keeps the counts in the writes' own statements instead (SqlStore), so that the
// schema stays within what distributed engines take: no triggers, no procedural code.
constexpr std::string_view kVersion3Postgres[] = {kCountExistingStatistics};

// PostgreSQL: a changed row keeps the value it had, which the write's statement reads back to
// move the counts exactly, even when another write changed the row after the statement's
// snapshot. Databases that had the counts kept by a trigger lose it here.
constexpr std::string_view kVersion4Postgres[] = {
    "ALTER TABLE statistics ADD COLUMN IF NOT EXISTS previous_value BIGINT",
    "DROP TRIGGER IF EXISTS statistics_counted ON statistics",
    "DROP FUNCTION IF EXISTS statistics_keep_counts()",
};

// SQLite: a position's sums read the counts from an index that holds them, not row by row
// from the table behind the primary key.
constexpr std::string_view kVersion5Sqlite[] = {
    "CREATE INDEX IF NOT EXISTS statistic_counts_sums"
    " ON statistic_counts (name, level, bucket, players)",
};

constexpr Migration kMigrations[] = {
    {1, kVersion1},
    {2, kVersion2},
    {3, kVersion3, kVersion3Sqlite, kVersion3Postgres},
    {4, {}, {}, kVersion4Postgres},
    {5, {}, kVersion5Sqlite, {}},
};

}  // namespace

std::span<const Migration> Migrations() {
    return kMigrations;
}

std::string_view CountStatisticsStatement() {
    return kCountExistingStatistics;
}

}  // namespace server
