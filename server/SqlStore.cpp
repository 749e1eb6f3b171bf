#include "server/SqlStore.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "server/Clock.h"
#include "server/Schema.h"

namespace server {
namespace {

constexpr std::string_view kCreateMigrationsTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version INTEGER PRIMARY KEY,"
    " applied_at BIGINT NOT NULL)";

// Returns the account's player; on a first login the new id wins, and a racing login of the
// same account finds the row the winner wrote.
constexpr std::string_view kUpsertAccount =
    "INSERT INTO accounts (platform, account_id, player_id, user_name) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (platform, account_id) DO UPDATE SET user_name = excluded.user_name"
    " RETURNING player_id";

constexpr std::string_view kUpdateAccountName =
    "UPDATE accounts SET user_name = $3 WHERE platform = $1 AND account_id = $2"
    " RETURNING player_id";

// PostgreSQL: a whole login as one statement, so one round trip. The sub-statements see one
// snapshot: the trim keeps the $8 latest of the sessions from before this login, and the ones
// among those that have expired go by the other DELETE, as when the steps run one by one.
#define BRAMBURY_LOGIN_REST                                                                 \
    ", player AS (INSERT INTO players (id, created_at) SELECT player_id, $5 FROM account"   \
    "  WHERE player_id = $3 RETURNING id),"                                                 \
    " expired AS (DELETE FROM sessions WHERE player_id = (SELECT player_id FROM account)"   \
    "  AND expires_at <= $5),"                                                              \
    " session AS (INSERT INTO sessions (ticket_hash, player_id, expires_at)"                \
    "  SELECT $6, player_id, $7 FROM account),"                                             \
    " trimmed AS (DELETE FROM sessions WHERE $8 >= 0 AND"                                   \
    "  player_id = (SELECT player_id FROM account) AND ticket_hash NOT IN"                  \
    "  (SELECT ticket_hash FROM sessions WHERE player_id = (SELECT player_id FROM account)" \
    "   ORDER BY expires_at DESC, ticket_hash DESC LIMIT GREATEST($8, 0)))"                 \
    " SELECT player_id FROM account"

constexpr std::string_view kLoginCreating =
    "WITH account AS (INSERT INTO accounts (platform, account_id, player_id, user_name)"
    " VALUES ($1, $2, $3, $4) ON CONFLICT (platform, account_id) DO UPDATE"
    " SET user_name = excluded.user_name RETURNING player_id)" BRAMBURY_LOGIN_REST;

constexpr std::string_view kLoginRenaming =
    "WITH account AS (UPDATE accounts SET user_name = $4 WHERE platform = $1"
    " AND account_id = $2 RETURNING player_id)" BRAMBURY_LOGIN_REST;

constexpr std::string_view kLoginFinding =
    "WITH account AS (SELECT player_id FROM accounts WHERE platform = $1 AND account_id = $2"
    " AND $4::text IS NOT DISTINCT FROM $4::text)" BRAMBURY_LOGIN_REST;

#undef BRAMBURY_LOGIN_REST

constexpr std::string_view kFindAccount =
    "SELECT player_id FROM accounts WHERE platform = $1 AND account_id = $2";

constexpr std::string_view kInsertPlayer = "INSERT INTO players (id, created_at) VALUES ($1, $2)";

constexpr std::string_view kDeleteExpiredSessions =
    "DELETE FROM sessions WHERE player_id = $1 AND expires_at <= $2";

constexpr std::string_view kInsertSession =
    "INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES ($1, $2, $3)";

// Keeps the new session ($2) and the $3 others that end last.
constexpr std::string_view kTrimSessions =
    "DELETE FROM sessions WHERE player_id = $1 AND ticket_hash <> $2 AND ticket_hash NOT IN"
    " (SELECT ticket_hash FROM sessions WHERE player_id = $1 AND ticket_hash <> $2"
    "  ORDER BY expires_at DESC, ticket_hash DESC LIMIT $3)";

constexpr std::string_view kSweepSessions =
    "DELETE FROM sessions WHERE ticket_hash IN"
    " (SELECT ticket_hash FROM sessions WHERE expires_at <= $1 LIMIT $2) RETURNING ticket_hash";

constexpr std::string_view kSweepKeys =
    "DELETE FROM idempotency_keys WHERE (player_id, idempotency_key) IN"
    " (SELECT player_id, idempotency_key FROM idempotency_keys WHERE created_at < $1 LIMIT $2)"
    " RETURNING player_id";

constexpr std::int64_t kSweepBatch = 1000;

// Claims a key for a write; a row back means this write is the first with it. A racing copy
// waits here for the first to commit (the primary key), then finds the key taken.
constexpr std::string_view kClaimKey =
    "INSERT INTO idempotency_keys (player_id, idempotency_key, created_at, status, body)"
    " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (player_id, idempotency_key) DO NOTHING"
    " RETURNING created_at";

constexpr std::string_view kFindKey =
    "SELECT status, body FROM idempotency_keys WHERE player_id = $1 AND idempotency_key = $2";

constexpr std::string_view kFindSetting = "SELECT value FROM server_settings WHERE name = $1";

constexpr std::string_view kClaimSetting =
    "INSERT INTO server_settings (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING"
    " RETURNING value";

constexpr std::string_view kCustomIdKeyCheck = "custom_id_key_check";

constexpr std::string_view kCustomAccounts =
    "SELECT account_id FROM accounts WHERE platform = 'custom'";

constexpr std::string_view kRenameCustomAccount =
    "UPDATE accounts SET account_id = $2 WHERE platform = 'custom' AND account_id = $1";

constexpr std::string_view kFindSession =
    "SELECT player_id FROM sessions WHERE ticket_hash = $1 AND expires_at > $2";

// The reads of a session's player: no row when the session is not there, one row of NULLs
// after the player when they have nothing.
constexpr std::string_view kSessionStatistics =
    "SELECT me.player_id, s.name, s.value FROM sessions AS me"
    " LEFT JOIN statistics AS s ON s.player_id = me.player_id"
    " WHERE me.ticket_hash = $1 AND me.expires_at > $2 ORDER BY s.name";

// With `keys` > 0 only those keys ($3 on), one text per number of keys (bounded by the
// request's item limit), built once per thread.
const std::string& SessionDataStatement(std::size_t keys) {
    thread_local std::map<std::size_t, std::string> built;
    auto& sql = built[keys];
    if (sql.empty()) {
        sql =
            "SELECT me.player_id, d.data_key, d.value, d.updated_at FROM sessions AS me"
            " LEFT JOIN player_data AS d ON d.player_id = me.player_id";
        for (std::size_t i = 0; i < keys; ++i)
            sql += (i ? ", $" : " AND d.data_key IN ($") + std::to_string(i + 3);
        if (keys > 0) sql += ")";
        sql += " WHERE me.ticket_hash = $1 AND me.expires_at > $2";
    }
    return sql;
}

constexpr std::string_view kPlayerStatistics =
    "SELECT name, value FROM statistics WHERE player_id = $1 ORDER BY name";

// The value only moves up; reached_at moves with it, so an equal value keeps its old rank.
constexpr std::string_view kUpdateMax =
    "INSERT INTO statistics (player_id, name, value, reached_at) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value,"
    " reached_at = excluded.reached_at WHERE excluded.value > statistics.value";

#define BRAMBURY_SATURATED_SUM                                                 \
    "CASE WHEN statistics.value + excluded.value > 2147483647 THEN 2147483647" \
    " WHEN statistics.value + excluded.value < -2147483648 THEN -2147483648"   \
    " ELSE statistics.value + excluded.value END"

constexpr std::string_view kUpdateSum =
    "INSERT INTO statistics (player_id, name, value, reached_at) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (player_id, name) DO UPDATE SET value = " BRAMBURY_SATURATED_SUM
    ","
    " reached_at = CASE WHEN " BRAMBURY_SATURATED_SUM
    " <> statistics.value"
    " THEN excluded.reached_at ELSE statistics.reached_at END";

#undef BRAMBURY_SATURATED_SUM

constexpr std::string_view kUpdateLast =
    "INSERT INTO statistics (player_id, name, value, reached_at) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value,"
    " reached_at = excluded.reached_at WHERE excluded.value <> statistics.value";

// PostgreSQL: the player of a statement's request, as a CTE `me` of one row (none when the
// session is not there): from the player id in $1, or from the session whose ticket hash is $1
// at the time $2.
std::string MeTable(bool bySession) {
    return bySession ? "me AS (SELECT player_id FROM sessions WHERE ticket_hash = $1"
                       " AND expires_at > $2)"
                     : "me AS (SELECT $1::text AS player_id)";
}

// PostgreSQL spreads each bucket's count over shards (see statistic_counts); which shard a
// write moves does not matter to the sums, so it only needs to differ between writers.
constexpr std::uint32_t kCountShards = 16;

std::int64_t CountShard(const std::string& who) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : who)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<std::int64_t>(hash % kCountShards);
}

// PostgreSQL: the updates of one post as one statement, the aggregation a parameter of each
// ('max', 'sum' or 'last'), so there is one statement per number of updates. Each
// sub-statement waits for the one before it (the scalar subquery), so the rows are written in
// the order given; with a key, claimed first, nothing is written unless the claim is this
// write's. Each changed row answers the value it had (previous_value, which the update sets
// under the row's lock, so also when another write moved it after this statement's snapshot;
// none for a new row) and the value it has, and the counts move by those, in key order so that
// two posts never wait on each other's counts in a circle. Answers (player, claimed): no row
// player when the session is not there.
#define BRAMBURY_SATURATED_SUM                                        \
    "CASE WHEN s.value + excluded.value > 2147483647 THEN 2147483647" \
    " WHEN s.value + excluded.value < -2147483648 THEN -2147483648"   \
    " ELSE s.value + excluded.value END"

std::string OneStatementUpdate(std::size_t updates, bool withKey, bool bySession) {
    // $1 player or ticket hash, $2 now, $3 the count shard, then name, value and aggregation
    // per update; then key, status, body.
    std::string sql = "WITH " + MeTable(bySession);
    const std::size_t keyParam = 4 + 3 * updates;
    if (withKey) {
        const auto p = [&](std::size_t i) { return "$" + std::to_string(keyParam + i); };
        sql +=
            ", claim AS (INSERT INTO idempotency_keys (player_id, idempotency_key, created_at,"
            " status, body) SELECT player_id, " +
            p(0) + ", $2, " + p(1) + ", " + p(2) +
            " FROM me WHERE true ON CONFLICT (player_id, idempotency_key) DO NOTHING"
            " RETURNING 1)";
    }
    std::string moved;
    for (std::size_t i = 0; i < updates; ++i) {
        const std::string name = "$" + std::to_string(4 + 3 * i);
        const std::string value = "$" + std::to_string(5 + 3 * i);
        const std::string how = "$" + std::to_string(6 + 3 * i);
        const std::string u = "u" + std::to_string(i);
        std::string after;
        if (withKey) after += " AND EXISTS (SELECT 1 FROM claim)";
        if (i > 0) after += " AND (SELECT COUNT(*) FROM u" + std::to_string(i - 1) + ") >= 0";
        sql += ", " + u +
               " AS (INSERT INTO statistics AS s (player_id, name, value, reached_at)"
               " SELECT player_id, " +
               name + ", " + value + "::bigint, $2 FROM me WHERE true" + after +
               " ON CONFLICT (player_id, name) DO UPDATE SET"
               " value = CASE " +
               how +
               "::text WHEN 'sum' THEN " BRAMBURY_SATURATED_SUM
               " ELSE excluded.value END,"
               " reached_at = CASE WHEN " +
               how +
               "::text <> 'sum' OR " BRAMBURY_SATURATED_SUM
               " <> s.value THEN excluded.reached_at ELSE s.reached_at END,"
               " previous_value = s.value"
               " WHERE CASE " +
               how +
               "::text WHEN 'max' THEN excluded.value > s.value"
               " WHEN 'last' THEN excluded.value <> s.value ELSE true END"
               " RETURNING s.name, s.previous_value, s.value)";
        moved += (i ? " UNION ALL SELECT name, previous_value, value FROM "
                    : "SELECT name, previous_value, value FROM ") +
                 u;
    }
    if (updates > 0) {
        sql += ", moved (name, old_value, new_value) AS (" + moved +
               "),"
               " counted AS (INSERT INTO statistic_counts AS c (name, level, bucket, shard,"
               " players) SELECT d.name, d.level, d.bucket, $3::integer, SUM(d.delta) FROM ("
               "  SELECT m.name, l.level, (m.old_value + 2147483648) >> (4 * l.level) AS bucket,"
               "   -1 AS delta FROM moved AS m CROSS JOIN statistic_levels AS l"
               "   WHERE m.old_value IS NOT NULL"
               "  UNION ALL SELECT m.name, l.level, (m.new_value + 2147483648) >> (4 * l.level), 1"
               "   FROM moved AS m CROSS JOIN statistic_levels AS l) AS d"
               " GROUP BY d.name, d.level, d.bucket HAVING SUM(d.delta) <> 0"
               " ORDER BY d.name, d.level, d.bucket"
               " ON CONFLICT (name, level, bucket, shard) DO UPDATE"
               " SET players = c.players + excluded.players)";
    }
    sql += " SELECT (SELECT player_id FROM me), ";
    sql += withKey ? "EXISTS (SELECT 1 FROM claim)" : "true";
    return sql;
}

#undef BRAMBURY_SATURATED_SUM

// PostgreSQL: a data write as one statement. The data after the write is what the player has
// under other keys plus what is written, so the quota is checked before anything is written;
// with a key, the claim is made only by a write that fits, and the values are written only by
// the claim's owner. Parameters: $1 player, $2 now, $3 and $4 the quota in keys and bytes, then
// key and value per entry; then idempotency key, status, body. Answers (fits, written).
std::string OneStatementSetData(std::size_t entries, bool withKey) {
    std::string sql = "WITH incoming (data_key, value) AS (VALUES ";
    for (std::size_t i = 0; i < entries; ++i) {
        sql += (i ? ", ($" : "($") + std::to_string(5 + 2 * i) + "::text, $" +
               std::to_string(6 + 2 * i) + "::text)";
    }
    sql +=
        "), after_write AS (SELECT COUNT(*) AS keys,"
        " COALESCE(SUM(octet_length(data_key) + octet_length(value)), 0) AS bytes FROM ("
        "  SELECT data_key, value FROM player_data WHERE player_id = $1"
        "   AND data_key NOT IN (SELECT data_key FROM incoming)"
        "  UNION ALL SELECT data_key, value FROM incoming) AS kept),"
        " fits AS (SELECT keys <= $3::bigint AND bytes <= $4::bigint AS ok FROM after_write)";
    std::string owner = "(SELECT ok FROM fits)";
    if (withKey) {
        const std::size_t k = 5 + 2 * entries;
        sql +=
            ", claim AS (INSERT INTO idempotency_keys (player_id, idempotency_key, created_at,"
            " status, body) SELECT $1, $" +
            std::to_string(k) + ", $2, $" + std::to_string(k + 1) + ", $" + std::to_string(k + 2) +
            " WHERE (SELECT ok FROM fits)"
            " ON CONFLICT (player_id, idempotency_key) DO NOTHING RETURNING 1)";
        owner = "EXISTS (SELECT 1 FROM claim)";
    }
    sql +=
        ", written AS (INSERT INTO player_data (player_id, data_key, value, updated_at)"
        " SELECT $1, data_key, value, $2 FROM incoming WHERE " +
        owner +
        " ORDER BY data_key ON CONFLICT (player_id, data_key) DO UPDATE"
        " SET value = excluded.value, updated_at = excluded.updated_at RETURNING 1)"
        " SELECT (SELECT ok FROM fits), " +
        owner + " AND (SELECT COUNT(*) FROM written) >= 0";
    return sql;
}

std::string_view AggregationName(Aggregation aggregation) {
    switch (aggregation) {
        case Aggregation::Max:
            return "max";
        case Aggregation::Sum:
            return "sum";
        case Aggregation::Last:
            return "last";
    }
    return "max";
}

constexpr std::string_view kAllData =
    "SELECT data_key, value, updated_at FROM player_data WHERE player_id = $1";

constexpr std::string_view kOneDataKey =
    "SELECT data_key, value, updated_at FROM player_data WHERE player_id = $1 AND data_key = $2";

constexpr std::string_view kUpsertData =
    "INSERT INTO player_data (player_id, data_key, value, updated_at) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (player_id, data_key) DO UPDATE SET value = excluded.value,"
    " updated_at = excluded.updated_at";

// The page is cut first and joined with the accounts after, so the join never sees more than
// one page of players.
constexpr std::string_view kLeaderboardPage =
    "SELECT t.player_id, t.value, a.platform, a.user_name FROM"
    " (SELECT player_id, value, reached_at FROM statistics WHERE name = $1"
    "  ORDER BY value DESC, reached_at, player_id LIMIT $2 OFFSET $3) AS t"
    " LEFT JOIN accounts AS a ON a.player_id = t.player_id"
    " ORDER BY t.value DESC, t.reached_at, t.player_id, a.platform, a.account_id";

constexpr std::string_view kPlayerRankKey =
    "SELECT value, reached_at FROM statistics WHERE player_id = $1 AND name = $2";

// The players ahead of a value: at each level, the buckets after the value's own up to the end
// of the bucket one level up ($2k+2, $2k+3 for level k; see kRankLevels), then the players tied
// with it who reached it first. Each part is a short range of a primary key or the ranking
// index, so the cost stays the same however far down the board the value is.
const std::string& RankStatement() {
    static const std::string sql = [] {
        std::string text = "SELECT CAST(";
        for (int level = 0; level < kRankLevels; ++level) {
            const std::string low = "$" + std::to_string(2 * level + 2);
            const std::string high = "$" + std::to_string(2 * level + 3);
            text +=
                "(SELECT COALESCE(SUM(players), 0) FROM statistic_counts WHERE name = $1 AND"
                " level = " +
                std::to_string(level) + " AND bucket > " + low + " AND bucket <= " + high + ") + ";
        }
        const int value = 2 * kRankLevels + 2;
        const std::string v = "$" + std::to_string(value);
        const std::string reached = "$" + std::to_string(value + 1);
        const std::string player = "$" + std::to_string(value + 2);
        text += "(SELECT COUNT(*) FROM statistics WHERE name = $1 AND value = " + v +
                " AND (reached_at < " + reached + " OR (reached_at = " + reached +
                " AND player_id < " + player + "))) AS BIGINT)";
        return text;
    }();
    return sql;
}

// PostgreSQL: the whole around-me read as one statement (one round trip, one snapshot). Rows
// come as (part, order, player, value, platform, user name, account): part -1 is the player
// (no row when the session is not there), part 0 their position (in `value`; no row when the
// player has none), parts 1 and 2 the players just above (ties, then higher values, closest
// first), parts 3 and 4 the player and those below (ties, then lower values), each part with
// the player's linked accounts. $1 player (or with `bySession` the session's ticket hash, $3
// the time), $2 statistic. How many to read above and from the player down are written into
// the text, and the accounts are read player by player (OFFSET 0 keeps that join from being
// flattened into a scan of every account): the plan for any parameters is then the good one,
// so PostgreSQL keeps one plan per statement instead of planning every call afresh.
std::string MakeAroundStatement(bool bySession, int max) {
    const std::string who = bySession ? "WITH who AS (SELECT player_id FROM sessions"
                                        " WHERE ticket_hash = $1 AND expires_at > $3),"
                                      : "WITH who AS (SELECT $1::text AS player_id),";
    std::string text = who +
                       " me AS (SELECT value, reached_at, value + 2147483648 AS k FROM statistics"
                       " WHERE player_id = $1 AND name = $2),"
                       " rank AS (SELECT ";
    for (int level = 0; level < kRankLevels; ++level) {
        const std::string bucket =
            "((SELECT k FROM me) >> " + std::to_string(kRankBitsPerLevel * level) + ")";
        text +=
            "(SELECT COALESCE(SUM(c.players), 0) FROM statistic_counts AS c"
            " WHERE c.name = $2 AND c.level = " +
            std::to_string(level) + " AND c.bucket > " + bucket + " AND c.bucket <= (" + bucket +
            " | " + std::to_string(kRankFanOut - 1) + ")) + ";
    }
    text +=
        "(SELECT COUNT(*) FROM statistics AS s WHERE s.name = $2 AND s.value = (SELECT value "
        "FROM me)"
        " AND (s.reached_at, s.player_id) < ((SELECT reached_at FROM me), $1)) AS position),"
        " p1 AS (SELECT player_id, value, row_number() OVER"
        "  (ORDER BY reached_at DESC, player_id DESC) AS ord FROM"
        "  (SELECT s.player_id, s.value, s.reached_at FROM statistics AS s"
        "   WHERE s.name = $2 AND s.value = (SELECT value FROM me) AND (s.reached_at, "
        "s.player_id) <"
        "   ((SELECT reached_at FROM me), $1) ORDER BY s.reached_at DESC, s.player_id DESC "
        "LIMIT $3) AS t),"
        " p2 AS (SELECT player_id, value, row_number() OVER"
        "  (ORDER BY value, reached_at DESC, player_id DESC) AS ord FROM"
        "  (SELECT s.player_id, s.value, s.reached_at FROM statistics AS s"
        "   WHERE s.name = $2 AND s.value > (SELECT value FROM me)"
        "   ORDER BY s.value, s.reached_at DESC, s.player_id DESC LIMIT $3) AS t),"
        " p3 AS (SELECT player_id, value, row_number() OVER"
        "  (ORDER BY reached_at, player_id) AS ord FROM"
        "  (SELECT s.player_id, s.value, s.reached_at FROM statistics AS s"
        "   WHERE s.name = $2 AND s.value = (SELECT value FROM me) AND (s.reached_at, "
        "s.player_id) >="
        "   ((SELECT reached_at FROM me), $1) ORDER BY s.reached_at, s.player_id LIMIT $4) AS "
        "t),"
        " p4 AS (SELECT player_id, value, row_number() OVER"
        "  (ORDER BY value DESC, reached_at, player_id) AS ord FROM"
        "  (SELECT s.player_id, s.value, s.reached_at FROM statistics AS s"
        "   WHERE s.name = $2 AND s.value < (SELECT value FROM me)"
        "   ORDER BY s.value DESC, s.reached_at, s.player_id LIMIT $4) AS t),"
        " near AS (SELECT 1 AS part, * FROM p1 UNION ALL SELECT 2, * FROM p2"
        "  UNION ALL SELECT 3, * FROM p3 UNION ALL SELECT 4, * FROM p4)"
        " SELECT -1 AS part, 0 AS ord, player_id, NULL AS value, NULL AS platform,"
        "  NULL AS user_name, NULL AS account_id FROM who"
        " UNION ALL SELECT 0, 0, NULL, position, NULL, NULL, NULL FROM rank"
        "  WHERE EXISTS (SELECT 1 FROM me)"
        " UNION ALL SELECT n.part, n.ord, n.player_id, n.value, a.platform, a.user_name,"
        "  a.account_id FROM near AS n LEFT JOIN LATERAL (SELECT platform, user_name,"
        "  account_id FROM accounts WHERE accounts.player_id = n.player_id OFFSET 0) AS a ON true"
        " ORDER BY part, ord, platform, account_id";
    // Past `who`, the player is the one it names.
    const std::string player = "(SELECT player_id FROM who)";
    for (auto at = text.find("$1", who.size()); at != std::string::npos;
         at = text.find("$1", at + player.size())) {
        text.replace(at, 2, player);
    }
    for (const auto& [param, limit] :
         {std::pair{"LIMIT $4", max}, std::pair{"LIMIT $3", max - 1}}) {
        const std::string literal = "LIMIT " + std::to_string(limit);
        for (auto at = text.find(param); at != std::string::npos; at = text.find(param, at))
            text.replace(at, std::string_view(param).size(), literal);
    }
    return text;
}

// Built once per shape and thread: the text is also the prepared statement's key.
const std::string& AroundStatement(bool bySession, int max) {
    thread_local std::map<std::pair<bool, int>, std::string> built;
    auto& sql = built[{bySession, max}];
    if (sql.empty()) sql = MakeAroundStatement(bySession, max);
    return sql;
}

std::int64_t PositionOf(SqlConnection& db, const std::string& statistic, std::int64_t value,
                        std::int64_t reached, const std::string& playerId) {
    std::vector<SqlValue> params{statistic};
    const std::int64_t key = value + (std::int64_t{1} << 31);
    for (int level = 0; level < kRankLevels; ++level) {
        const std::int64_t bucket = key >> (kRankBitsPerLevel * level);
        params.emplace_back(bucket);
        params.emplace_back(bucket | (kRankFanOut - 1));
    }
    params.emplace_back(value);
    params.emplace_back(reached);
    params.emplace_back(playerId);
    return AsInt(db.Query(RankStatement(), params).at(0).at(0));
}

// The neighbours of a player walk the ranking index from the player's key outwards (keyset,
// not OFFSET, which would step over every entry above). Ties first, then other values.
constexpr std::string_view kTiedAbove =
    "SELECT player_id, value FROM statistics WHERE name = $1 AND value = $2"
    " AND (reached_at, player_id) < ($3, $4) ORDER BY reached_at DESC, player_id DESC LIMIT $5";

constexpr std::string_view kHigherValues =
    "SELECT player_id, value FROM statistics WHERE name = $1 AND value > $2"
    " ORDER BY value, reached_at DESC, player_id DESC LIMIT $3";

constexpr std::string_view kTiedFromPlayer =
    "SELECT player_id, value FROM statistics WHERE name = $1 AND value = $2"
    " AND (reached_at, player_id) >= ($3, $4) ORDER BY reached_at, player_id LIMIT $5";

constexpr std::string_view kLowerValues =
    "SELECT player_id, value FROM statistics WHERE name = $1 AND value < $2"
    " ORDER BY value DESC, reached_at, player_id LIMIT $3";

std::string_view UpdateStatement(Aggregation aggregation) {
    switch (aggregation) {
        case Aggregation::Max:
            return kUpdateMax;
        case Aggregation::Sum:
            return kUpdateSum;
        case Aggregation::Last:
            return kUpdateLast;
    }
    return kUpdateMax;
}

// The first page with its length written into the text: PostgreSQL plans a LIMIT it cannot
// see for a tenth of the table, so the plan it could keep for every call looks worse than one
// for the call at hand, and it would plan every call afresh. The texts are one per length
// (at most maxLeaderboardEntries), built once per thread; the text is also the prepared
// statement's key. Later pages are rarer and keep their parameters.
const std::string& FirstPageStatement(int max) {
    thread_local std::map<int, std::string> built;
    auto& sql = built[max];
    if (sql.empty()) {
        sql = std::string(kLeaderboardPage);
        const std::string_view limit = "LIMIT $2 OFFSET $3";
        sql.replace(sql.find(limit), limit.size(), "LIMIT " + std::to_string(max));
    }
    return sql;
}

std::vector<LeaderboardEntry> ReadPage(SqlConnection& db, const std::string& statistic,
                                       std::int64_t start, int max) {
    const SqlValue params[] = {statistic, std::int64_t{max}, start};
    const SqlValue first[] = {statistic};
    const auto rows =
        start == 0 ? db.Query(FirstPageStatement(max), first) : db.Query(kLeaderboardPage, params);
    std::vector<LeaderboardEntry> entries;
    for (const SqlRow& row : rows) {
        const std::string playerId = *AsText(row[0]);
        if (entries.empty() || entries.back().playerId != playerId) {
            LeaderboardEntry entry;
            entry.position = start + static_cast<std::int64_t>(entries.size());
            entry.playerId = playerId;
            entry.value = static_cast<std::int32_t>(AsInt(row[1]));
            entries.push_back(std::move(entry));
        }
        if (auto platform = AsText(row[2])) {
            entries.back().linkedAccounts.push_back({*platform, AsText(row[3])});
        }
    }
    return entries;
}

// Rows of (player_id, value) in order, appended until `limit` rows are held.
void AppendRows(std::vector<std::pair<std::string, std::int64_t>>& out,
                const std::vector<SqlRow>& rows, std::size_t limit) {
    for (const SqlRow& row : rows) {
        if (out.size() >= limit) return;
        out.emplace_back(*AsText(row[0]), AsInt(row[1]));
    }
}

// Up to max - 1 players above (closest first) and max from the player down, at their true
// positions: centred on the player, and filled from the other side at either end of the board.
std::vector<LeaderboardEntry> CentredWindow(
    std::int64_t position, const std::vector<std::pair<std::string, std::int64_t>>& above,
    const std::vector<std::pair<std::string, std::int64_t>>& below, int max) {
    const auto limit = static_cast<std::size_t>(max);
    const std::size_t wantedAbove = static_cast<std::size_t>((max - 1) / 2);
    const std::size_t takeAbove =
        std::min(above.size(), std::max(wantedAbove, limit - std::min(limit, below.size())));
    const std::size_t takeBelow = std::min(below.size(), limit - takeAbove);
    std::vector<LeaderboardEntry> entries;
    for (std::size_t i = takeAbove; i-- > 0;) {
        entries.push_back({position - static_cast<std::int64_t>(i) - 1,
                           above[i].first,
                           static_cast<std::int32_t>(above[i].second),
                           {}});
    }
    for (std::size_t i = 0; i < takeBelow; ++i) {
        entries.push_back({position + static_cast<std::int64_t>(i),
                           below[i].first,
                           static_cast<std::int32_t>(below[i].second),
                           {}});
    }
    return entries;
}

void AttachLinkedAccounts(SqlConnection& db, std::vector<LeaderboardEntry>& entries) {
    if (entries.empty()) return;
    std::string sql = "SELECT player_id, platform, user_name FROM accounts WHERE player_id IN (";
    std::vector<SqlValue> ids;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        sql += (i ? ", $" : "$") + std::to_string(i + 1);
        ids.emplace_back(entries[i].playerId);
    }
    sql += ") ORDER BY player_id, platform, account_id";
    std::map<std::string, std::vector<LinkedAccount>> linked;
    for (const SqlRow& row : db.Query(sql, ids)) {
        linked[*AsText(row[0])].push_back({*AsText(row[1]), AsText(row[2])});
    }
    for (auto& entry : entries)
        entry.linkedAccounts = linked[entry.playerId];
}

SqlValue Nullable(const std::optional<std::string>& text) {
    if (text) return *text;
    return nullptr;
}

// Inside a write transaction: claims the key, or returns the outcome its first use recorded.
std::optional<WriteOutcome> ReplayOrClaim(SqlConnection& db, const std::string& playerId,
                                          const std::optional<IdempotencyKey>& key,
                                          std::int64_t nowMicros) {
    if (!key) return std::nullopt;
    const SqlValue claim[] = {playerId, key->key, nowMicros, std::int64_t{key->status}, key->body};
    if (!db.Query(kClaimKey, claim).empty()) return std::nullopt;
    const SqlValue find[] = {playerId, key->key};
    const auto rows = db.Query(kFindKey, find);
    if (rows.empty()) throw DatabaseError("an idempotency key was taken but cannot be read");
    return WriteOutcome{WriteResult::Replayed, static_cast<int>(AsInt(rows[0][0])),
                        AsText(rows[0][1]).value_or("{}")};
}

// SQLite: the around-me read inside a read transaction, so position and page agree.
std::vector<LeaderboardEntry> AroundPlayer(SqlConnection& db, const std::string& statistic,
                                           const std::string& playerId, int max) {
    const SqlValue key[] = {playerId, statistic};
    const auto own = db.Query(kPlayerRankKey, key);
    if (own.empty()) return {};
    const std::int64_t value = AsInt(own[0][0]);
    const std::int64_t reached = AsInt(own[0][1]);
    const std::int64_t position = PositionOf(db, statistic, value, reached, playerId);

    const auto limit = static_cast<std::size_t>(max);
    std::vector<std::pair<std::string, std::int64_t>> above;
    std::vector<std::pair<std::string, std::int64_t>> below;
    const SqlValue tiedAbove[] = {statistic, value, reached, playerId, std::int64_t{max - 1}};
    AppendRows(above, db.Query(kTiedAbove, tiedAbove), limit - 1);
    if (above.size() < limit - 1) {
        const SqlValue params[] = {statistic, value, std::int64_t{max - 1}};
        AppendRows(above, db.Query(kHigherValues, params), limit - 1);
    }
    const SqlValue tiedBelow[] = {statistic, value, reached, playerId, std::int64_t{max}};
    AppendRows(below, db.Query(kTiedFromPlayer, tiedBelow), limit);
    if (below.size() < limit) {
        const SqlValue params[] = {statistic, value, std::int64_t{max}};
        AppendRows(below, db.Query(kLowerValues, params), limit);
    }
    auto entries = CentredWindow(position, above, below, max);
    AttachLinkedAccounts(db, entries);
    return entries;
}

// In the order of their names, whatever order they were posted in: two posts then never wait
// on each other's rows, or on the counts those move, in a circle.
std::vector<StatisticUpdate> InNameOrder(const std::vector<StatisticUpdate>& updates) {
    std::vector<StatisticUpdate> ordered = updates;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return ordered;
}

bool NamesRepeat(const std::vector<StatisticUpdate>& ordered) {
    return std::adjacent_find(ordered.begin(), ordered.end(),
                              [](auto& a, auto& b) { return a.name == b.name; }) != ordered.end();
}

// Built once per shape and thread: the text is also the prepared statement's key.
const std::string& UpdateStatementFor(std::size_t updates, bool withKey, bool bySession) {
    thread_local std::map<std::tuple<std::size_t, bool, bool>, std::string> built;
    auto& sql = built[{updates, withKey, bySession}];
    if (sql.empty()) sql = OneStatementUpdate(updates, withKey, bySession);
    return sql;
}

}  // namespace

SqlStore::SqlStore(std::unique_ptr<SqlDialect> dialect, int connections, int cpuSlots)
    : pool_(std::move(dialect), connections, cpuSlots) {}

void SqlStore::Migrate() {
    // Instances starting together race on CREATE … IF NOT EXISTS, which PostgreSQL can refuse
    // with a duplicate-key error for the loser. Every step is idempotent, so try again.
    constexpr int kAttempts = 10;
    for (int attempt = 1;; ++attempt) {
        try {
            ApplyMigrations();
            return;
        } catch (const DatabaseError&) {
            if (attempt == kAttempts) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        }
    }
}

void SqlStore::ApplyMigrations() {
    const auto migrations = Migrations();
    const int newest = migrations.empty() ? 0 : migrations.back().version;
    pool_.WithConnection([](SqlConnection& db) { db.Execute(kCreateMigrationsTable); });
    for (const Migration& migration : migrations) {
        pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
            const SqlValue version[] = {std::int64_t{migration.version}};
            if (!db.Query("SELECT version FROM schema_migrations WHERE version = $1", version)
                     .empty()) {
                return;
            }
            for (const std::string_view statement : migration.statements)
                db.Execute(statement);
            const bool sqlite = pool_.Dialect().Engine() == SqlEngine::Sqlite;
            for (const std::string_view statement :
                 sqlite ? migration.sqliteStatements : migration.postgresStatements) {
                db.Execute(statement);
            }
            const SqlValue row[] = {std::int64_t{migration.version},
                                    ToMicros(std::chrono::system_clock::now())};
            db.Query(
                "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)"
                " ON CONFLICT (version) DO NOTHING",
                row);
        });
    }
    pool_.WithConnection([&](SqlConnection& db) {
        const auto rows = db.Query("SELECT MAX(version) FROM schema_migrations");
        if (!rows.empty() && AsText(rows[0][0]) && AsInt(rows[0][0]) > newest) {
            throw std::runtime_error("the database schema (version " + *AsText(rows[0][0]) +
                                     ") is newer than this server knows (version " +
                                     std::to_string(newest) + ")");
        }
    });
}

std::optional<LoginResult> SqlStore::Login(const LoginRequest& request) {
    if (pool_.Dialect().Engine() == SqlEngine::Postgres) return LoginInOneStatement(request);
    std::optional<LoginResult> result;
    pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
        result.reset();
        std::vector<SqlRow> found;
        if (request.createAccount) {
            const SqlValue params[] = {request.platform, request.accountId, request.newPlayerId,
                                       Nullable(request.userName)};
            found = db.Query(kUpsertAccount, params);
        } else if (request.userName) {
            const SqlValue params[] = {request.platform, request.accountId, *request.userName};
            found = db.Query(kUpdateAccountName, params);
        } else {
            const SqlValue params[] = {request.platform, request.accountId};
            found = db.Query(kFindAccount, params);
        }
        if (found.empty()) return;
        LoginResult login{*AsText(found[0][0]), false};
        login.newlyCreated = request.createAccount && login.playerId == request.newPlayerId;
        if (login.newlyCreated) {
            const SqlValue player[] = {login.playerId, request.nowMicros};
            db.Query(kInsertPlayer, player);
        } else {
            // A player made just now has no other sessions to expire or trim.
            const SqlValue expired[] = {login.playerId, request.nowMicros};
            db.Query(kDeleteExpiredSessions, expired);
        }
        const SqlValue session[] = {request.ticketHash, login.playerId, request.expiresMicros};
        db.Query(kInsertSession, session);
        if (request.maxSessions > 0 && !login.newlyCreated) {
            const SqlValue trim[] = {login.playerId, request.ticketHash,
                                     std::int64_t{request.maxSessions - 1}};
            db.Query(kTrimSessions, trim);
        }
        result = login;
    });
    return result;
}

std::optional<LoginResult> SqlStore::LoginInOneStatement(const LoginRequest& request) {
    const std::string_view sql = request.createAccount ? kLoginCreating
                                 : request.userName    ? kLoginRenaming
                                                       : kLoginFinding;
    // Only a creating login may insert its player: elsewhere $3 matches no id.
    const SqlValue params[] = {
        request.platform,
        request.accountId,
        request.createAccount ? request.newPlayerId : std::string(),
        Nullable(request.userName),
        request.nowMicros,
        request.ticketHash,
        request.expiresMicros,
        std::int64_t{request.maxSessions > 0 ? request.maxSessions - 1 : -1}};
    std::optional<LoginResult> result;
    pool_.WithConnection([&](SqlConnection& db) {
        const auto rows = db.Query(sql, params);
        if (rows.empty()) return;
        LoginResult login{*AsText(rows[0][0]), false};
        login.newlyCreated = request.createAccount && login.playerId == request.newPlayerId;
        result = login;
    });
    return result;
}

std::optional<std::string> SqlStore::FindSession(const std::string& ticketHash,
                                                 std::int64_t nowMicros) {
    std::optional<std::string> player;
    pool_.WithConnection([&](SqlConnection& db) {
        const SqlValue params[] = {ticketHash, nowMicros};
        const auto rows = db.Query(kFindSession, params);
        if (!rows.empty()) player = AsText(rows[0][0]);
    });
    return player;
}

std::vector<StatisticValue> SqlStore::GetStatistics(const std::string& playerId,
                                                    const std::vector<std::string>& names) {
    const std::set<std::string> wanted(names.begin(), names.end());
    std::vector<StatisticValue> values;
    pool_.WithConnection([&](SqlConnection& db) {
        const SqlValue params[] = {playerId};
        for (const SqlRow& row : db.Query(kPlayerStatistics, params)) {
            std::string name = *AsText(row[0]);
            if (!wanted.empty() && !wanted.contains(name)) continue;
            values.push_back({std::move(name), static_cast<std::int32_t>(AsInt(row[1]))});
        }
    });
    return values;
}

std::optional<std::vector<StatisticValue>> SqlStore::GetStatisticsOf(
    const Session& session, const std::vector<std::string>& names) {
    const std::set<std::string> wanted(names.begin(), names.end());
    std::optional<std::vector<StatisticValue>> values;
    pool_.WithConnection([&](SqlConnection& db) {
        const SqlValue params[] = {session.ticketHash, session.nowMicros};
        const auto rows = db.Query(kSessionStatistics, params);
        if (rows.empty()) return;
        values.emplace();
        for (const SqlRow& row : rows) {
            auto name = AsText(row[1]);
            if (!name || (!wanted.empty() && !wanted.contains(*name))) continue;
            values->push_back({std::move(*name), static_cast<std::int32_t>(AsInt(row[2]))});
        }
    });
    return values;
}

WriteOutcome SqlStore::UpdateStatistics(const std::string& playerId,
                                        const std::vector<StatisticUpdate>& updates,
                                        std::int64_t nowMicros,
                                        const std::optional<IdempotencyKey>& key) {
    if (updates.empty() && !key) return WriteOutcome{};
    const auto ordered = InNameOrder(updates);
    if (pool_.Dialect().Engine() == SqlEngine::Postgres) {
        if (!NamesRepeat(ordered)) {
            return *UpdateInOneStatement(playerId, false, ordered, nowMicros, key);
        }
        return UpdateOneByOne(playerId, ordered, nowMicros, key);
    }
    WriteOutcome outcome;
    pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
        outcome = ApplyUpdates(db, playerId, ordered, nowMicros, key);
    });
    return outcome;
}

std::optional<WriteOutcome> SqlStore::UpdateStatisticsOf(
    const Session& session, const std::vector<StatisticUpdate>& updates,
    const std::optional<IdempotencyKey>& key) {
    const auto ordered = InNameOrder(updates);
    const bool postgres = pool_.Dialect().Engine() == SqlEngine::Postgres;
    if (postgres && !NamesRepeat(ordered) && (key || !updates.empty())) {
        return UpdateInOneStatement(session.ticketHash, true, ordered, session.nowMicros, key);
    }
    if (!postgres && (key || !updates.empty())) {
        // The session is looked up in the write's own transaction.
        std::optional<WriteOutcome> outcome;
        pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
            outcome.reset();
            const SqlValue find[] = {session.ticketHash, session.nowMicros};
            const auto rows = db.Query(kFindSession, find);
            if (rows.empty()) return;
            outcome = ApplyUpdates(db, *AsText(rows[0][0]), ordered, session.nowMicros, key);
        });
        return outcome;
    }
    const auto player = FindSession(session.ticketHash, session.nowMicros);
    if (!player) return std::nullopt;
    return UpdateStatistics(*player, updates, session.nowMicros, key);
}

WriteOutcome SqlStore::ApplyUpdates(SqlConnection& db, const std::string& playerId,
                                    const std::vector<StatisticUpdate>& ordered,
                                    std::int64_t nowMicros,
                                    const std::optional<IdempotencyKey>& key) {
    if (auto replay = ReplayOrClaim(db, playerId, key, nowMicros)) return *replay;
    const bool postgres = pool_.Dialect().Engine() == SqlEngine::Postgres;
    for (const StatisticUpdate& update : ordered) {
        if (postgres) {
            // One statement per update, which keeps the counts as a whole post's does.
            const SqlValue params[] = {playerId,
                                       nowMicros,
                                       CountShard(playerId),
                                       update.name,
                                       std::int64_t{update.value},
                                       std::string(AggregationName(update.aggregation))};
            db.Query(UpdateStatementFor(1, false, false), params);
        } else {
            const SqlValue params[] = {playerId, update.name, std::int64_t{update.value},
                                       nowMicros};
            db.Query(UpdateStatement(update.aggregation), params);
        }
    }
    return WriteOutcome{};
}

WriteOutcome SqlStore::UpdateOneByOne(const std::string& playerId,
                                      const std::vector<StatisticUpdate>& ordered,
                                      std::int64_t nowMicros,
                                      const std::optional<IdempotencyKey>& key) {
    WriteOutcome outcome;
    pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
        outcome = ApplyUpdates(db, playerId, ordered, nowMicros, key);
    });
    return outcome;
}

std::optional<WriteOutcome> SqlStore::UpdateInOneStatement(
    const std::string& who, bool bySession, const std::vector<StatisticUpdate>& updates,
    std::int64_t nowMicros, const std::optional<IdempotencyKey>& key) {
    std::vector<SqlValue> params{who, nowMicros, CountShard(who)};
    params.reserve(3 + 3 * updates.size() + 3);
    for (const StatisticUpdate& update : updates) {
        params.emplace_back(update.name);
        params.emplace_back(std::int64_t{update.value});
        params.emplace_back(std::string(AggregationName(update.aggregation)));
    }
    if (key) {
        params.emplace_back(key->key);
        params.emplace_back(std::int64_t{key->status});
        params.emplace_back(key->body);
    }
    std::optional<WriteOutcome> outcome;
    pool_.WithConnection([&](SqlConnection& db) {
        const auto rows =
            db.Query(UpdateStatementFor(updates.size(), key.has_value(), bySession), params);
        const auto player = AsText(rows.at(0).at(0));
        if (!player) return;  // no such session: nothing was written
        outcome = WriteOutcome{};
        if (!key || AsText(rows.at(0).at(1)) == "t") return;
        // Taken before: the outcome recorded then (a second round trip, for copies only).
        const SqlValue find[] = {*player, key->key};
        const auto recorded = db.Query(kFindKey, find);
        if (recorded.empty())
            throw DatabaseError("an idempotency key was taken but cannot be read");
        outcome = WriteOutcome{WriteResult::Replayed, static_cast<int>(AsInt(recorded[0][0])),
                               AsText(recorded[0][1]).value_or("{}")};
    });
    return outcome;
}

WriteOutcome SqlStore::SetDataInOneStatement(const std::string& playerId,
                                             const std::map<std::string, std::string>& values,
                                             std::int64_t nowMicros, const DataQuota& quota,
                                             const std::optional<IdempotencyKey>& key) {
    constexpr auto kNoLimit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    std::vector<SqlValue> params{playerId, nowMicros,
                                 static_cast<std::int64_t>(std::min(quota.maxKeys, kNoLimit)),
                                 static_cast<std::int64_t>(std::min(quota.maxBytes, kNoLimit))};
    for (const auto& [name, value] : values) {
        params.emplace_back(name);
        params.emplace_back(value);
    }
    if (key) {
        params.emplace_back(key->key);
        params.emplace_back(std::int64_t{key->status});
        params.emplace_back(key->body);
    }
    WriteOutcome outcome;
    pool_.WithConnection([&](SqlConnection& db) {
        const auto rows = db.Query(OneStatementSetData(values.size(), key.has_value()), params);
        const bool fits = AsText(rows.at(0).at(0)) == "t";
        const bool claimed = AsText(rows.at(0).at(1)) == "t";
        if (claimed) return;
        if (key) {
            // Not claimed: taken before (answered again, whatever this body), or refused.
            const SqlValue find[] = {playerId, key->key};
            const auto recorded = db.Query(kFindKey, find);
            if (!recorded.empty()) {
                outcome =
                    WriteOutcome{WriteResult::Replayed, static_cast<int>(AsInt(recorded[0][0])),
                                 AsText(recorded[0][1]).value_or("{}")};
                return;
            }
        }
        if (!fits) {
            outcome = WriteOutcome{WriteResult::OverQuota, 400, {}};
            return;
        }
        throw DatabaseError("an idempotency key was neither claimed nor recorded");
    });
    return outcome;
}

std::map<std::string, DataValue> SqlStore::GetData(const std::string& playerId,
                                                   const std::vector<std::string>& keys) {
    std::map<std::string, DataValue> data;
    pool_.InTransaction(TransactionKind::Read, [&](SqlConnection& db) {
        data.clear();
        auto take = [&](const std::vector<SqlRow>& rows) {
            for (const SqlRow& row : rows) {
                data[*AsText(row[0])] = DataValue{*AsText(row[1]), AsInt(row[2])};
            }
        };
        if (keys.empty()) {
            const SqlValue params[] = {playerId};
            take(db.Query(kAllData, params));
            return;
        }
        for (const std::string& key : keys) {
            const SqlValue params[] = {playerId, key};
            take(db.Query(kOneDataKey, params));
        }
    });
    return data;
}

std::optional<std::map<std::string, DataValue>> SqlStore::GetDataOf(
    const Session& session, const std::vector<std::string>& keys) {
    // Each key once: the statement's IN list then has one text per number of keys asked.
    const std::set<std::string> distinct(keys.begin(), keys.end());
    std::vector<SqlValue> params{session.ticketHash, session.nowMicros};
    params.insert(params.end(), distinct.begin(), distinct.end());
    std::optional<std::map<std::string, DataValue>> data;
    pool_.WithConnection([&](SqlConnection& db) {
        const auto rows = db.Query(SessionDataStatement(distinct.size()), params);
        if (rows.empty()) return;
        data.emplace();
        for (const SqlRow& row : rows) {
            if (auto key = AsText(row[1])) {
                (*data)[std::move(*key)] = DataValue{*AsText(row[2]), AsInt(row[3])};
            }
        }
    });
    return data;
}

WriteOutcome SqlStore::SetData(const std::string& playerId,
                               const std::map<std::string, std::string>& values,
                               std::int64_t nowMicros, const DataQuota& quota,
                               const std::optional<IdempotencyKey>& key) {
    WriteOutcome outcome;
    if (values.empty() && !key) return outcome;
    if (pool_.Dialect().Engine() == SqlEngine::Postgres && !values.empty()) {
        return SetDataInOneStatement(playerId, values, nowMicros, quota, key);
    }
    // Thrown inside the transaction so that it rolls back, the key's claim with it.
    struct OverQuota {};
    try {
        pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
            outcome = WriteOutcome{};
            if (auto replay = ReplayOrClaim(db, playerId, key, nowMicros)) {
                outcome = *replay;
                return;
            }
            for (const auto& [name, value] : values) {
                const SqlValue params[] = {playerId, name, value, nowMicros};
                db.Query(kUpsertData, params);
            }
            const SqlValue player[] = {playerId};
            const auto usage = db.Query(pool_.Dialect().DataUsageStatement(), player);
            if (static_cast<std::size_t>(AsInt(usage.at(0).at(0))) > quota.maxKeys ||
                static_cast<std::size_t>(AsInt(usage.at(0).at(1))) > quota.maxBytes) {
                throw OverQuota{};
            }
        });
    } catch (const OverQuota&) {
        outcome = WriteOutcome{WriteResult::OverQuota, 400, {}};
    }
    return outcome;
}

std::vector<LeaderboardEntry> SqlStore::Leaderboard(const std::string& statistic,
                                                    std::int64_t start, int max) {
    std::vector<LeaderboardEntry> entries;
    pool_.WithConnection([&](SqlConnection& db) { entries = ReadPage(db, statistic, start, max); });
    return entries;
}

std::vector<LeaderboardEntry> SqlStore::LeaderboardAround(const std::string& statistic,
                                                          const std::string& playerId, int max) {
    if (pool_.Dialect().Engine() == SqlEngine::Postgres) {
        return *LeaderboardAroundInOneStatement(statistic, playerId, false, 0, max);
    }
    std::vector<LeaderboardEntry> entries;
    // One snapshot, so the position counted and the page read agree.
    pool_.InTransaction(TransactionKind::Read, [&](SqlConnection& db) {
        entries = AroundPlayer(db, statistic, playerId, max);
    });
    return entries;
}

std::optional<std::vector<LeaderboardEntry>> SqlStore::LeaderboardAroundOf(
    const Session& session, const std::string& statistic, int max) {
    if (pool_.Dialect().Engine() == SqlEngine::Postgres) {
        return LeaderboardAroundInOneStatement(statistic, session.ticketHash, true,
                                               session.nowMicros, max);
    }
    std::optional<std::vector<LeaderboardEntry>> entries;
    pool_.InTransaction(TransactionKind::Read, [&](SqlConnection& db) {
        entries.reset();
        const SqlValue find[] = {session.ticketHash, session.nowMicros};
        const auto rows = db.Query(kFindSession, find);
        if (!rows.empty()) entries = AroundPlayer(db, statistic, *AsText(rows[0][0]), max);
    });
    return entries;
}

std::optional<std::vector<LeaderboardEntry>> SqlStore::LeaderboardAroundInOneStatement(
    const std::string& statistic, const std::string& who, bool bySession, std::int64_t nowMicros,
    int max) {
    std::vector<SqlValue> params{who, statistic};
    if (bySession) params.emplace_back(nowMicros);
    std::vector<SqlRow> rows;
    pool_.WithConnection(
        [&](SqlConnection& db) { rows = db.Query(AroundStatement(bySession, max), params); });
    if (rows.empty() || AsInt(rows[0][0]) != -1) return std::nullopt;  // no such session
    if (rows.size() < 2 || AsInt(rows[1][0]) != 0) return std::vector<LeaderboardEntry>{};
    const std::int64_t position = AsInt(rows[1][3]);
    const auto limit = static_cast<std::size_t>(max);
    std::vector<std::pair<std::string, std::int64_t>> above;
    std::vector<std::pair<std::string, std::int64_t>> below;
    std::map<std::string, std::vector<LinkedAccount>> linked;
    std::pair<std::int64_t, std::int64_t> last{-1, -1};  // (part, order) of the row before
    for (std::size_t r = 2; r < rows.size(); ++r) {
        const SqlRow& row = rows[r];
        const std::int64_t part = AsInt(row[0]);
        const std::pair<std::int64_t, std::int64_t> at{part, AsInt(row[1])};
        const std::string player = *AsText(row[2]);
        if (at != last) {
            // A player's first row; the others only add linked accounts.
            auto& side = part <= 2 ? above : below;
            if (side.size() < (part <= 2 ? limit - 1 : limit)) {
                side.emplace_back(player, AsInt(row[3]));
            }
            linked[player].clear();
            last = at;
        }
        if (auto platform = AsText(row[4])) linked[player].push_back({*platform, AsText(row[5])});
    }
    auto entries = CentredWindow(position, above, below, max);
    for (auto& entry : entries)
        entry.linkedAccounts = linked[entry.playerId];
    return entries;
}

void SqlStore::RecountRanks() {
    pool_.InTransaction(TransactionKind::Write, [](SqlConnection& db) {
        db.Execute("DELETE FROM statistic_counts");
        db.Execute(CountStatisticsStatement());
    });
}

std::size_t SqlStore::Sweep(std::int64_t nowMicros, std::int64_t keysBeforeMicros) {
    std::size_t removed = 0;
    for (const auto& step :
         {std::pair{kSweepSessions, nowMicros}, std::pair{kSweepKeys, keysBeforeMicros}}) {
        // Batches, so that the sweep never holds the writers up for long.
        while (true) {
            std::size_t batch = 0;
            pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
                const SqlValue params[] = {step.second, kSweepBatch};
                batch = db.Query(step.first, params).size();
            });
            removed += batch;
            if (batch < static_cast<std::size_t>(kSweepBatch)) break;
        }
    }
    return removed;
}

std::optional<std::string> SqlStore::CustomIdKeyCheck() {
    std::optional<std::string> check;
    pool_.WithConnection([&](SqlConnection& db) {
        const SqlValue name[] = {std::string(kCustomIdKeyCheck)};
        const auto rows = db.Query(kFindSetting, name);
        if (!rows.empty()) check = AsText(rows[0][0]);
    });
    return check;
}

std::string SqlStore::HashCustomIds(const std::string& keyCheck,
                                    const std::function<std::string(const std::string&)>& hash) {
    std::string recorded;
    pool_.InTransaction(TransactionKind::Write, [&](SqlConnection& db) {
        const SqlValue claim[] = {std::string(kCustomIdKeyCheck), keyCheck};
        if (db.Query(kClaimSetting, claim).empty()) {
            // Another instance hashed them first; its key's check stands.
            const SqlValue name[] = {std::string(kCustomIdKeyCheck)};
            recorded = *AsText(db.Query(kFindSetting, name).at(0).at(0));
            return;
        }
        for (const SqlRow& row : db.Query(kCustomAccounts)) {
            const std::string clear = *AsText(row[0]);
            const SqlValue rename[] = {clear, hash(clear)};
            db.Query(kRenameCustomAccount, rename);
        }
        recorded = keyCheck;
    });
    return recorded;
}

}  // namespace server
