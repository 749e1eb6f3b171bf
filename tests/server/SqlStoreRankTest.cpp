// A player's position on a leaderboard comes from counts the writes keep by buckets of the
// value; here it is checked against an exact COUNT over every row, through everything that
// moves ranks: each aggregation, ties of value and of time, saturated sums, the extremes of the
// 32-bit range, rows written or deleted by hand, writers racing on one player's rows, and a
// database that had statistics before the counts existed.

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "server/Store.h"

namespace servertest {
namespace {

using server::Aggregation;

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

const std::vector<std::pair<std::string, Aggregation>> kStatistics = {
    {"best", Aggregation::Max}, {"total", Aggregation::Sum}, {"latest", Aggregation::Last}};

class SqlStoreRankTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        db_ = MakeTestDatabase(GetParam(), dir_);
        if (!db_.skipReason.empty()) GTEST_SKIP() << db_.skipReason;
        store_ = server::OpenStore(db_.url, 2);
        store_->Migrate();
    }

    // Values that tie often, that sit on either side of bucket edges at several levels, and
    // that span the whole range.
    std::int32_t DrawValue() {
        switch (random_() % 6) {
            case 0:
                return static_cast<std::int32_t>(random_() % 7) - 3;
            case 1: {
                const int shift = 4 * static_cast<int>(random_() % 7 + 1);
                return static_cast<std::int32_t>((std::int64_t{1} << shift) - 2 +
                                                 static_cast<std::int64_t>(random_() % 4));
            }
            case 2:
                return random_() % 2 ? kHighest : kLowest;
            case 3:
                return -static_cast<std::int32_t>(random_() % 300);
            default:
                return static_cast<std::int32_t>(random_());
        }
    }

    // Every player's position by an exact count: value higher, or the same value reached
    // earlier (then the lower player id).
    std::map<std::string, std::int64_t> ExactPositions(const std::string& statistic) {
        const std::string s = "'" + statistic + "'";
        std::map<std::string, std::int64_t> positions;
        for (const auto& row : QueryDatabase(
                 db_.url,
                 "SELECT me.player_id, (SELECT COUNT(*) FROM statistics AS o WHERE o.name = " + s +
                     " AND (o.value > me.value OR (o.value = me.value AND (o.reached_at <"
                     " me.reached_at OR (o.reached_at = me.reached_at AND o.player_id <"
                     " me.player_id))))) FROM statistics AS me WHERE me.name = " +
                     s)) {
            positions[row[0]] = std::stoll(row[1]);
        }
        return positions;
    }

    void ExpectPositionsExact(const std::string& when) {
        for (const auto& [statistic, _] : kStatistics) {
            SCOPED_TRACE(when + ", " + statistic);
            const auto exact = ExactPositions(statistic);
            ASSERT_FALSE(exact.empty());
            for (const auto& [player, position] : exact) {
                const auto around = store_->LeaderboardAround(statistic, player, 1);
                ASSERT_EQ(around.size(), 1u) << player;
                EXPECT_EQ(around[0].playerId, player);
                EXPECT_EQ(around[0].position, position) << player;
            }
        }
    }

    // A round of posts by a random half of the players, several at one instant (ties of time).
    void PostRound(int players) {
        for (int p = 0; p < players; ++p) {
            if (random_() % 2) continue;
            std::vector<server::StatisticUpdate> updates;
            for (const auto& [statistic, aggregation] : kStatistics) {
                if (random_() % 3) updates.push_back({statistic, DrawValue(), aggregation});
            }
            if (random_() % 4 == 0) now_ += 1;
            store_->UpdateStatistics(PlayerId(p), updates, now_, std::nullopt);
        }
    }

    static std::string PlayerId(int p) {
        return "player-" + std::to_string(p % 10) + "-" + std::to_string(p);
    }

    TempDir dir_;
    TestDatabase db_;
    std::unique_ptr<server::Store> store_;
    std::mt19937 random_{20261224};
    std::int64_t now_ = 1'000'000;
};

TEST_P(SqlStoreRankTest, PositionsMatchAnExactCountThroughEveryKindOfChange) {
    constexpr int kPlayers = 90;
    for (int round = 0; round < 6; ++round) {
        PostRound(kPlayers);
        ExpectPositionsExact("round " + std::to_string(round));
    }

    // Sums that pass either bound stay there, and so do their ranks.
    for (int p = 0; p < 6; ++p) {
        const std::int32_t push = p % 2 ? kHighest : kLowest;
        store_->UpdateStatistics(PlayerId(p), {{"total", push, Aggregation::Sum}}, ++now_,
                                 std::nullopt);
        store_->UpdateStatistics(PlayerId(p), {{"total", push, Aggregation::Sum}}, ++now_,
                                 std::nullopt);
    }
    ExpectPositionsExact("saturated sums");

    // Rows written and removed outside the store, as an operator or a seeding script would.
    ExecuteOnDatabase(db_.url,
                      "INSERT INTO statistics (player_id, name, value, reached_at) VALUES"
                      " ('by-hand-1', 'best', 17, 5), ('by-hand-2', 'best', -2147483648, 5),"
                      " ('by-hand-3', 'total', 0, 1)");
    ExecuteOnDatabase(db_.url,
                      "UPDATE statistics SET value = value + 16 WHERE player_id = 'by-hand-1'");
    ExecuteOnDatabase(db_.url, "DELETE FROM statistics WHERE player_id IN ('" + PlayerId(3) +
                                   "', '" + PlayerId(8) + "')");
    // SQLite's triggers count such rows at once; PostgreSQL counts only the store's own
    // writes, and a recount takes in the rest.
    if (GetParam() == StoreKind::Postgres) store_->RecountRanks();
    ExpectPositionsExact("rows by hand");
    PostRound(kPlayers);
    ExpectPositionsExact("posts after the rows by hand");
}

// Writers of one player's statistics race on every row, first writes included: the counts
// must move by the value each row really had, not the one a writer's snapshot showed.
TEST_P(SqlStoreRankTest, RacingPostsOfOnePlayerKeepTheCountsExact) {
    auto shared = server::OpenStore(db_.url, 8);
    constexpr int kWriters = 6;
    constexpr int kPlayersRacedOver = 3;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::mt19937 random(static_cast<unsigned>(w));
            for (int i = 0; i < 40; ++i) {
                std::vector<server::StatisticUpdate> updates;
                for (const auto& [statistic, aggregation] : kStatistics) {
                    const auto value = static_cast<std::int32_t>(random() % 4096) - 2048;
                    updates.push_back({statistic, value, aggregation});
                }
                shared->UpdateStatistics(PlayerId(i % kPlayersRacedOver), updates, 1'000'000 + i,
                                         std::nullopt);
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    PostRound(30);
    ExpectPositionsExact("after racing writers");
}

TEST_P(SqlStoreRankTest, StatisticsFromBeforeTheCountsAreCountedWhenTheSchemaMoves) {
    PostRound(40);
    // Back to the schema before the counts, with rows the counts never saw.
    const std::string dropTriggers =
        GetParam() == StoreKind::Sqlite
            ? "DROP TRIGGER statistics_counted_insert; DROP TRIGGER statistics_counted_update;"
              " DROP TRIGGER statistics_counted_delete;"
            : "";
    ExecuteOnDatabase(db_.url, dropTriggers +
                                   " DROP TABLE statistic_counts;"
                                   " DELETE FROM schema_migrations WHERE version = 3;"
                                   " UPDATE statistics SET value = value / 2 WHERE value > 0;"
                                   " INSERT INTO statistics (player_id, name, value, reached_at)"
                                   " VALUES ('old-1', 'best', 5, 1), ('old-2', 'latest', 5, 1),"
                                   " ('old-3', 'total', 5, 1)");
    store_ = server::OpenStore(db_.url, 2);
    store_->Migrate();
    ExpectPositionsExact("after the migration");
    PostRound(40);
    ExpectPositionsExact("after more posts");
}

// PostgreSQL keeps to what distributed engines take: the counts are kept without triggers or
// procedural code.
TEST_P(SqlStoreRankTest, SqliteSumsThePositionFromAnIndexThatHoldsTheCounts) {
    if (GetParam() != StoreKind::Sqlite) GTEST_SKIP() << "a SQLite query plan";
    std::string plan;
    for (const auto& row :
         QueryDatabase(db_.url,
                       "EXPLAIN QUERY PLAN SELECT COALESCE(SUM(players), 0) FROM statistic_counts"
                       " WHERE name = 'best' AND level = 2 AND bucket > 5 AND bucket <= 15")) {
        plan += row.back() + "\n";
    }
    EXPECT_NE(plan.find("USING COVERING INDEX statistic_counts_sums"), std::string::npos) << plan;
}

TEST_P(SqlStoreRankTest, PostgresKeepsNoTriggersOrFunctions) {
    if (GetParam() != StoreKind::Postgres) GTEST_SKIP() << "SQLite keeps its counts by triggers";
    EXPECT_EQ(QueryDatabase(db_.url, "SELECT COUNT(*) FROM pg_trigger WHERE NOT tgisinternal")
                  .at(0)
                  .at(0),
              "0");
    EXPECT_EQ(QueryDatabase(db_.url,
                            "SELECT COUNT(*) FROM pg_proc AS p JOIN pg_namespace AS n"
                            " ON n.oid = p.pronamespace WHERE n.nspname = 'public'")
                  .at(0)
                  .at(0),
              "0");
}

// A database migrated by a build whose trigger kept the counts: the trigger goes with the
// migration (a stand-in here refuses every write, so one left behind fails the posts), and
// the counts stay exact from then on.
TEST_P(SqlStoreRankTest, PostgresDropsTheTriggerOfAnEarlierBuild) {
    if (GetParam() != StoreKind::Postgres) GTEST_SKIP() << "SQLite keeps its counts by triggers";
    PostRound(40);
    ExecuteOnDatabase(db_.url,
                      "DELETE FROM schema_migrations WHERE version = 4;"
                      " ALTER TABLE statistics DROP COLUMN previous_value;"
                      " CREATE FUNCTION statistics_keep_counts() RETURNS trigger LANGUAGE plpgsql"
                      " AS $$ BEGIN RAISE EXCEPTION 'the old trigger ran'; END $$;"
                      " CREATE TRIGGER statistics_counted AFTER INSERT OR UPDATE OR DELETE ON"
                      " statistics FOR EACH ROW EXECUTE FUNCTION statistics_keep_counts()");
    store_ = server::OpenStore(db_.url, 2);
    store_->Migrate();
    PostRound(40);
    ExpectPositionsExact("after the migration");
    EXPECT_EQ(QueryDatabase(db_.url, "SELECT COUNT(*) FROM pg_trigger WHERE NOT tgisinternal")
                  .at(0)
                  .at(0),
              "0");
}

INSTANTIATE_TEST_SUITE_P(Stores, SqlStoreRankTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace servertest
