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

constexpr Migration kMigrations[] = {
    {1, kVersion1},
    {2, kVersion2},
};

}  // namespace

std::span<const Migration> Migrations() {
    return kMigrations;
}

}  // namespace server
