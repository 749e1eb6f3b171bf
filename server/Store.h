#pragma once

#include <cstdint>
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

    /// Applies every update atomically, each by its aggregation.
    virtual void UpdateStatistics(const std::string& playerId,
                                  const std::vector<StatisticUpdate>& updates,
                                  std::int64_t nowMicros) = 0;

    virtual std::map<std::string, DataValue> GetData(const std::string& playerId,
                                                     const std::vector<std::string>& keys) = 0;

    virtual void SetData(const std::string& playerId,
                         const std::map<std::string, std::string>& values,
                         std::int64_t nowMicros) = 0;

    /// Entries from position `start`, highest value first, ties by who reached it first.
    virtual std::vector<LeaderboardEntry> Leaderboard(const std::string& statistic,
                                                      std::int64_t start, int max) = 0;

    /// Up to `max` entries with the player near the middle; empty if they have no value.
    virtual std::vector<LeaderboardEntry> LeaderboardAround(const std::string& statistic,
                                                            const std::string& playerId,
                                                            int max) = 0;
};

/// Opens the store a database URL names (`sqlite:PATH` or `postgresql://…`) with room for
/// `connections` concurrent requests. Throws std::runtime_error with a readable reason.
std::unique_ptr<Store> OpenStore(const std::string& databaseUrl, int connections);

}  // namespace server
