#pragma once

#include <memory>

#include "server/SqlDatabase.h"
#include "server/Store.h"

namespace server {

/// The store on a SQL database. The same statements serve SQLite and PostgreSQL, apart from
/// logins, writes and around-me reads, which PostgreSQL takes as one statement each (one round
/// trip, the session's lookup included, and the rank counts kept in the same statement);
/// every update is a single atomic statement, never a read followed by a write in the server.
class SqlStore : public Store {
public:
    SqlStore(std::unique_ptr<SqlDialect> dialect, int connections, int cpuSlots = 0);

    void Migrate() override;
    std::optional<LoginResult> Login(const LoginRequest& request) override;
    std::optional<std::string> FindSession(const std::string& ticketHash,
                                           std::int64_t nowMicros) override;
    std::vector<StatisticValue> GetStatistics(const std::string& playerId,
                                              const std::vector<std::string>& names) override;
    WriteOutcome UpdateStatistics(const std::string& playerId,
                                  const std::vector<StatisticUpdate>& updates,
                                  std::int64_t nowMicros,
                                  const std::optional<IdempotencyKey>& key) override;
    std::optional<WriteOutcome> UpdateStatisticsOf(
        const Session& session, const std::vector<StatisticUpdate>& updates,
        const std::optional<IdempotencyKey>& key) override;
    std::map<std::string, DataValue> GetData(const std::string& playerId,
                                             const std::vector<std::string>& keys) override;
    std::optional<std::vector<StatisticValue>> GetStatisticsOf(
        const Session& session, const std::vector<std::string>& names) override;
    std::optional<std::map<std::string, DataValue>> GetDataOf(
        const Session& session, const std::vector<std::string>& keys) override;
    WriteOutcome SetData(const std::string& playerId,
                         const std::map<std::string, std::string>& values, std::int64_t nowMicros,
                         const DataQuota& quota, const std::optional<IdempotencyKey>& key) override;
    std::vector<LeaderboardEntry> Leaderboard(const std::string& statistic, std::int64_t start,
                                              int max) override;
    std::vector<LeaderboardEntry> LeaderboardAround(const std::string& statistic,
                                                    const std::string& playerId, int max) override;
    std::optional<std::vector<LeaderboardEntry>> LeaderboardAroundOf(const Session& session,
                                                                     const std::string& statistic,
                                                                     int max) override;
    void RecountRanks() override;
    std::size_t Sweep(std::int64_t nowMicros, std::int64_t keysBeforeMicros) override;
    std::optional<std::string> CustomIdKeyCheck() override;
    std::string HashCustomIds(const std::string& keyCheck,
                              const std::function<std::string(const std::string&)>& hash) override;

private:
    void ApplyMigrations();
    // PostgreSQL: one round trip each.
    std::optional<LoginResult> LoginInOneStatement(const LoginRequest& request);
    // `who` is the player id, or with `bySession` a session's ticket hash; nothing when the
    // session is not there.
    std::optional<WriteOutcome> UpdateInOneStatement(const std::string& who, bool bySession,
                                                     const std::vector<StatisticUpdate>& updates,
                                                     std::int64_t nowMicros,
                                                     const std::optional<IdempotencyKey>& key);
    // Inside a write transaction: the updates in the order given, each by its own statement.
    WriteOutcome ApplyUpdates(SqlConnection& db, const std::string& playerId,
                              const std::vector<StatisticUpdate>& ordered, std::int64_t nowMicros,
                              const std::optional<IdempotencyKey>& key);
    // PostgreSQL: a post naming a statistic twice, which one statement cannot write twice.
    WriteOutcome UpdateOneByOne(const std::string& playerId,
                                const std::vector<StatisticUpdate>& updates, std::int64_t nowMicros,
                                const std::optional<IdempotencyKey>& key);
    std::optional<std::vector<LeaderboardEntry>> LeaderboardAroundInOneStatement(
        const std::string& statistic, const std::string& who, bool bySession,
        std::int64_t nowMicros, int max);
    WriteOutcome SetDataInOneStatement(const std::string& playerId,
                                       const std::map<std::string, std::string>& values,
                                       std::int64_t nowMicros, const DataQuota& quota,
                                       const std::optional<IdempotencyKey>& key);

    ConnectionPool pool_;
};

}  // namespace server
