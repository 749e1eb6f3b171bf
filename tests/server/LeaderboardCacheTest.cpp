// Leaderboard pages kept for at most their lifetime, and dropped by a write that came while or
// after they were read.

#include <gtest/gtest.h>

#include "server/LeaderboardCache.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSecond = 1'000'000;

TEST(LeaderboardCache, APageIsKeptUnderASecondThenReadAgain) {
    server::LeaderboardCache cache(1s);
    const std::int64_t t0 = 50 * kSecond;
    cache.Keep("top", "A", cache.Generation(), t0);
    struct Case {
        std::int64_t at;
        bool kept;
    };
    for (const Case& c : {Case{t0, true}, Case{t0 + kSecond - 1, true}, Case{t0 + kSecond, false},
                          Case{t0 + 5 * kSecond, false},
                          // The clock stepped back past the read: not to be trusted either.
                          Case{t0 - 1, false}}) {
        SCOPED_TRACE(c.at - t0);
        EXPECT_EQ(cache.Find("top", c.at).has_value(), c.kept);
    }
    EXPECT_FALSE(cache.Find("other page", t0).has_value());
    EXPECT_EQ(cache.Find("top", t0).value(), "A");
}

TEST(LeaderboardCache, AWriteDropsPagesAndPagesReadBeforeIt) {
    server::LeaderboardCache cache(1s);
    const std::int64_t t = 10 * kSecond;
    cache.Keep("top", "before", cache.Generation(), t);
    cache.Invalidate();
    EXPECT_FALSE(cache.Find("top", t).has_value());

    // A read that began before a write and ends after it may hold what the write changed.
    const std::uint64_t readStarted = cache.Generation();
    cache.Invalidate();
    cache.Keep("top", "stale", readStarted, t);
    EXPECT_FALSE(cache.Find("top", t).has_value());

    cache.Keep("top", "after", cache.Generation(), t);
    EXPECT_EQ(cache.Find("top", t).value(), "after");
}

TEST(LeaderboardCache, HoldsAtMostItsPagesAndMakesRoomFromTheOldOnes) {
    server::LeaderboardCache cache(1s, 3);
    const std::int64_t t = 10 * kSecond;
    cache.Keep("old", "o", cache.Generation(), t - kSecond);
    cache.Keep("a", "a", cache.Generation(), t);
    cache.Keep("b", "b", cache.Generation(), t);
    cache.Keep("c", "c", cache.Generation(), t);  // room made from the expired page
    for (const char* key : {"a", "b", "c"})
        EXPECT_TRUE(cache.Find(key, t).has_value()) << key;
    cache.Keep("d", "d", cache.Generation(), t);  // all fresh: one of them goes
    int kept = 0;
    for (const char* key : {"a", "b", "c", "d"})
        kept += cache.Find(key, t).has_value() ? 1 : 0;
    EXPECT_EQ(kept, 3);
    EXPECT_TRUE(cache.Find("d", t).has_value());
}

}  // namespace
}  // namespace servertest
