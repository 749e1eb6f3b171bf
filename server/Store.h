#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/GameConfig.h"

namespace server {

/// One account a player signs in with, as other players see it.
struct LinkedAccount {
    std::string platform;                 ///< "custom", or the platform's name ("play")
    std::optional<std::string> userName;  ///< none for custom identifiers, which stay private
};

struct LoginRequest {
    std::string platform;   ///< "custom" or the platform's name
    std::string accountId;  ///< the custom identifier or the platform's stable account id
    std::optional<std::string> userName;
    bool createAccount = false;
    std::string newPlayerId;  ///< used only if this login creates the player
    std::string ticketHash;   ///< the session this login opens
    std::int64_t nowMicros = 0;
    std::int64_t expiresMicros = 0;
    int maxSessions = 0;  ///< live sessions the player keeps, the oldest closed first; 0: no cap
};

struct LoginResult {
    std::string playerId;
    bool newlyCreated = false;
};

struct StatisticValue {
    std::string name;
    std::int32_t value = 0;
};

struct StatisticUpdate {
    std::string name;
    std::int32_t value = 0;
    Aggregation aggregation = Aggregation::Max;
};

struct DataValue {
    std::string value;
    std::int64_t updatedMicros = 0;
};

/// A write that carries an idempotency key: if the player has used the key before, the write
/// is not applied and the outcome recorded then is answered again.
struct IdempotencyKey {
    std::string key;
    int status = 200;  ///< the outcome recorded when the write is applied
    std::string body = "{}";
};

enum class WriteResult {
    Applied,
    Replayed,   ///< the key was used before; nothing applied
    OverQuota,  ///< the player's data would pass its quota; nothing applied
};

struct WriteOutcome {
    WriteResult result = WriteResult::Applied;
    int status = 200;  ///< for Replayed: the first outcome
    std::string body = "{}";
};

/// What one player's data may hold in all.
struct DataQuota {
    std::size_t maxKeys = SIZE_MAX;
    std::size_t maxBytes = SIZE_MAX;  ///< keys and values, UTF-8 bytes
};

/// A request's session ticket (as its hash) and the time it is checked at: the calls that take
/// one find the player in the same transaction as their own work, one round trip for both.
struct Session {
    std::string ticketHash;
    std::int64_t nowMicros = 0;
};

struct LeaderboardEntry {
    std::int64_t position = 0;  ///< 0-based
    std::string playerId;
    std::int32_t value = 0;
    std::vector<LinkedAccount> linkedAccounts;
};

/// Where players, sessions, statistics and data live. Every call is one short transaction, so
/// several servers can share a store; implementations are safe to call from many threads.
class Store {
public:
    virtual ~Store() = default;

    /// Applies the schema migrations this build knows; harmless when they are already there
    /// or another instance applies them at the same time.
    virtual void Migrate() = 0;

    /// Finds (or, if asked, creates) the player of an account and opens a session for them.
    /// Nothing when the account is unknown and `createAccount` is false.
    virtual std::optional<LoginResult> Login(const LoginRequest& request) = 0;

    /// The player holding an unexpired session with this ticket hash.
    virtual std::optional<std::string> FindSession(const std::string& ticketHash,
                                                   std::int64_t nowMicros) = 0;

    /// The player's statistics among `names` (all when empty), only those they have.
    virtual std::vector<StatisticValue> GetStatistics(const std::string& playerId,
                                                      const std::vector<std::string>& names) = 0;

    /// Applies every update atomically, each by its aggregation; with a key, at most once per
    /// player and key, also when two copies of the write race.
    virtual WriteOutcome UpdateStatistics(const std::string& playerId,
                                          const std::vector<StatisticUpdate>& updates,
                                          std::int64_t nowMicros,
                                          const std::optional<IdempotencyKey>& key) = 0;

    /// UpdateStatistics for the player of an unexpired session; nothing when there is none (and
    /// then nothing is written).
    virtual std::optional<WriteOutcome> UpdateStatisticsOf(
        const Session& session, const std::vector<StatisticUpdate>& updates,
        const std::optional<IdempotencyKey>& key) = 0;

    virtual std::map<std::string, DataValue> GetData(const std::string& playerId,
                                                     const std::vector<std::string>& keys) = 0;

    /// GetStatistics for the player of an unexpired session, in one statement with the
    /// session's check; nothing when there is none.
    virtual std::optional<std::vector<StatisticValue>> GetStatisticsOf(
        const Session& session, const std::vector<std::string>& names) = 0;

    /// GetData for the player of an unexpired session, as GetStatisticsOf.
    virtual std::optional<std::map<std::string, DataValue>> GetDataOf(
        const Session& session, const std::vector<std::string>& keys) = 0;

    /// Sets every value atomically, unless the player's data would then pass `quota`; with a
    /// key, at most once as UpdateStatistics.
    virtual WriteOutcome SetData(const std::string& playerId,
                                 const std::map<std::string, std::string>& values,
                                 std::int64_t nowMicros, const DataQuota& quota,
                                 const std::optional<IdempotencyKey>& key) = 0;

    /// Entries from position `start`, highest value first, ties by who reached it first.
    virtual std::vector<LeaderboardEntry> Leaderboard(const std::string& statistic,
                                                      std::int64_t start, int max) = 0;

    /// Up to `max` entries with the player near the middle; empty if they have no value.
    virtual std::vector<LeaderboardEntry> LeaderboardAround(const std::string& statistic,
                                                            const std::string& playerId,
                                                            int max) = 0;

    /// LeaderboardAround for the player of an unexpired session; nothing when there is none.
    virtual std::optional<std::vector<LeaderboardEntry>> LeaderboardAroundOf(
        const Session& session, const std::string& statistic, int max) = 0;

    /// Rebuilds the counts behind players' positions from the statistics as they are, for rows
    /// written outside the store (a bulk load). Run it while no writes arrive.
    virtual void RecountRanks() = 0;

    /// Removes the sessions expired at `nowMicros` and the idempotency keys recorded before
    /// `keysBeforeMicros`, in short transactions; returns how many rows went.
    virtual std::size_t Sweep(std::int64_t nowMicros, std::int64_t keysBeforeMicros) = 0;

    /// The check value of the key custom identifiers are hashed with; nothing while the store
    /// keeps them in the clear (a new store, or one from before hashing).
    virtual std::optional<std::string> CustomIdKeyCheck() = 0;

    /// Once per store: rewrites every custom identifier with `hash` and records `keyCheck`.
    /// When another instance did it first nothing changes. Returns the check value recorded.
    virtual std::string HashCustomIds(
        const std::string& keyCheck,
        const std::function<std::string(const std::string&)>& hash) = 0;
};

/// Opens the store a database URL names (`sqlite:PATH` or `postgresql://…`) with room for
/// `connections` concurrent requests, of which `cpuSlots` run on the CPU at once (0: one per
/// core the process may use). Throws std::runtime_error with a readable reason.
std::unique_ptr<Store> OpenStore(const std::string& databaseUrl, int connections, int cpuSlots = 0);

}  // namespace server
