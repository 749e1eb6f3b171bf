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

// The players of each statistic counted by buckets of their value (see kRankLevels), kept by
// triggers in the writes' own transactions: the rank of a value is then a sum over a bounded
// number of buckets, where a COUNT over everyone above grows with the rank. Triggers keep the
// counts right whatever writes the table, rows seeded by hand included.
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

// After the triggers, so that on PostgreSQL no write lands between the two (creating a trigger
// waits for the writers of the table and holds new ones until commit).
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

// One row trigger for every change. The buckets of a change are written in key order, so two
// transactions never wait on each other's counts in a circle.
constexpr std::string_view kVersion3Postgres[] = {
    "CREATE OR REPLACE FUNCTION statistics_keep_counts() RETURNS trigger LANGUAGE plpgsql AS $$"
    " DECLARE"
    "  old_name TEXT; old_value BIGINT; old_shard INTEGER;"
    "  new_name TEXT; new_value BIGINT; new_shard INTEGER;"
    " BEGIN"
    "  IF TG_OP <> 'INSERT' THEN"
    "   old_name := OLD.name; old_value := OLD.value + 2147483648;"
    "   old_shard := get_byte(decode(md5(OLD.player_id), 'hex'), 0) % 16;"
    "  END IF;"
    "  IF TG_OP <> 'DELETE' THEN"
    "   new_name := NEW.name; new_value := NEW.value + 2147483648;"
    "   new_shard := get_byte(decode(md5(NEW.player_id), 'hex'), 0) % 16;"
    "  END IF;"
    "  IF old_name = new_name AND old_value = new_value AND old_shard = new_shard THEN"
    "   RETURN NULL;"
    "  END IF;"
    "  INSERT INTO statistic_counts AS c (name, level, bucket, shard, players)"
    "  SELECT d.name, d.level, d.bucket, d.shard, SUM(d.delta) FROM ("
    "   SELECT old_name AS name, l.level, old_value >> (4 * l.level) AS bucket,"
    "    old_shard AS shard, -1 AS delta FROM statistic_levels AS l WHERE old_name IS NOT NULL"
    "   UNION ALL"
    "   SELECT new_name, l.level, new_value >> (4 * l.level), new_shard, 1"
    "    FROM statistic_levels AS l WHERE new_name IS NOT NULL) AS d"
    "  GROUP BY d.name, d.level, d.bucket, d.shard HAVING SUM(d.delta) <> 0"
    "  ORDER BY d.name, d.level, d.bucket, d.shard"
    "  ON CONFLICT (name, level, bucket, shard) DO UPDATE SET players = c.players + "
    "excluded.players;"
    "  RETURN NULL;"
    " END $$",
    "DROP TRIGGER IF EXISTS statistics_counted ON statistics",
    "CREATE TRIGGER statistics_counted AFTER INSERT OR UPDATE OR DELETE ON statistics"
    " FOR EACH ROW EXECUTE FUNCTION statistics_keep_counts()",
    kCountExistingStatistics,
};

constexpr Migration kMigrations[] = {
    {1, kVersion1},
    {2, kVersion2},
    {3, kVersion3, kVersion3Sqlite, kVersion3Postgres},
};

}  // namespace

std::span<const Migration> Migrations() {
    return kMigrations;
}

}  // namespace server
