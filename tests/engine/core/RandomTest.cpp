/*
 * Pins down the random generator: the exact numbers a seed gives, the bounds of integer and float
 * ranges, and how evenly the draws fall. Random keeps one global sequence, so each test that
 * depends on its draws seeds it first and gets the same numbers on every run, whatever ran before.
 * RandomStream holds a sequence of its own and is compared with the global one draw by draw.
 */
#include "engine/core/Random.h"
#include "engine/core/RandomStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine {
namespace {

// Draws recorded from an independent implementation of the documented algorithm. If these
// change, every recorded run and seeded test changes with them.
TEST(RandomTest, SeedGivesTheRecordedSequence) {
    Random::InitState(12345);
    EXPECT_EQ(Random::Seed(), 12345u);
    const std::array<uint32_t, 4> raw = {2314518269u, 2498321016u, 2055377852u, 4042509560u};
    for (const uint32_t expected : raw)
        EXPECT_EQ(Random::NextUInt(), expected);

    // Seeding again makes the integers come from the same raw draws as above. A draw is scaled and
    // not reduced by a remainder: 2314518269 is about 0.5389 of 2^32 and gives 53, where % 100
    // would give 69.
    Random::InitState(12345);
    const std::array<int, 8> ints = {53, 58, 47, 94, 29, 11, 33, 80};
    for (const int expected : ints)
        EXPECT_EQ(Random::Range(0, 100), expected);

    Random::InitState(12345);
    const std::array<float, 4> units = {0.5388907790184021f, 0.58168572187423706f,
                                        0.47855493426322937f, 0.94122010469436646f};
    for (const float expected : units)
        EXPECT_EQ(Random::Value(), expected);

    Random::InitState(7);
    // The width of this range, 2^32 - 1, does not fit in an int, so it has to be worked out
    // unsigned.
    const std::array<int, 4> wide = {-346386880, -593157725, 845317193, 1441496891};
    for (const int expected : wide)
        EXPECT_EQ(Random::Range(INT_MIN, INT_MAX), expected);
}

TEST(RandomTest, ReseedingRestartsTheSequence) {
    Random::InitState(99);
    std::vector<uint32_t> first;
    for (int i = 0; i < 16; ++i)
        first.push_back(Random::NextUInt());
    Random::InitState(100);
    const uint32_t other = Random::NextUInt();
    Random::InitState(99);
    for (const uint32_t expected : first)
        EXPECT_EQ(Random::NextUInt(), expected);
    // Guards against a generator that ignores its seed, which would pass the loop above.
    EXPECT_NE(other, first[0]);
}

TEST(RandomTest, IntegerRangeExcludesTheUpperBoundAndReachesEveryValue) {
    struct Case {
        int min, max;
    };
    Random::InitState(1);
    for (const Case c : {Case{0, 1}, Case{0, 2}, Case{-3, 4}, Case{10, 17}, Case{-5, -1}}) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        // One slot for each value the range can give. For -3..4 that is seven slots, with -3
        // counted in slot 0 and 3 in slot 6.
        std::vector<int> hits(static_cast<size_t>(c.max - c.min), 0);
        for (int i = 0; i < 2000; ++i) {
            const int v = Random::Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            ++hits[static_cast<size_t>(v - c.min)];
        }
        for (const int h : hits)
            EXPECT_GT(h, 0);
    }
}

TEST(RandomTest, EmptyOrReversedIntegerRangeGivesTheMinimum) {
    struct Case {
        int min, max;
    };
    Random::InitState(2);
    // An empty range is a defined case, with no division by zero or endless retry. For INT_MAX and
    // INT_MIN a plain int subtraction would overflow, so the bounds have to be compared first.
    for (const Case c : {Case{5, 5}, Case{5, 3}, Case{INT_MAX, INT_MIN}, Case{0, -1}}) {
        EXPECT_EQ(Random::Range(c.min, c.max), c.min) << c.min << ".." << c.max;
    }
}

TEST(RandomTest, IntegerDrawsAreEvenlySpread) {
    Random::InitState(3);
    constexpr int kBuckets = 10;
    constexpr int kDraws = 100000;
    std::array<int, kBuckets> counts{};
    for (int i = 0; i < kDraws; ++i)
        ++counts[static_cast<size_t>(Random::Range(0, kBuckets))];
    for (const int n : counts) {
        // Each bucket expects 10000 draws and may be off by 500. The seed is fixed, so the outcome
        // does not vary between runs.
        EXPECT_NEAR(n, kDraws / kBuckets, kDraws / kBuckets / 20);  // within 5%
    }
}

TEST(RandomTest, FloatRangeStaysWithinBothEnds) {
    struct Case {
        float a, b;
    };
    // From -kMax to kMax the difference of the bounds overflows to infinity, so a simple a + (b -
    // a) * t would leave the range.
    constexpr float kMax = std::numeric_limits<float>::max();
    Random::InitState(4);
    for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{2.5f, 2.5f}, Case{3, -3},
                         Case{1e-30f, 1e30f}, Case{-kMax, kMax}, Case{0.1f, 0.2f}}) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        const float lo = std::min(c.a, c.b);
        const float hi = std::max(c.a, c.b);
        for (int i = 0; i < 2000; ++i) {
            const float v = Random::Range(c.a, c.b);
            ASSERT_GE(v, lo);
            // Unlike integer ranges, float ranges may give their upper end, hence LE and not LT.
            ASSERT_LE(v, hi);
        }
    }
}

// Seeds whose first draw has the top 24 bits all clear or all set, found by search: the
// extremes of a float draw, each 1 in 2^24.
constexpr uint32_t kSeedDrawingZero = 3054910;
constexpr uint32_t kSeedDrawingOne = 19333426;

TEST(RandomTest, FloatDrawsReachBothEndsExactly) {
    struct Case {
        uint32_t seed;
        float a, b, expected;
    };
    // A zero draw must give a and a full draw must give b, even for a reversed pair, so 7.25..2.5
    // ends at 2.5. The -0.3..0.7 case has bounds that are not exact in binary, where adding the
    // difference back to a could miss b by a rounding step.
    for (const Case c :
         {Case{kSeedDrawingZero, 0, 1, 0}, Case{kSeedDrawingOne, 0, 1, 1},
          Case{kSeedDrawingZero, 2.5f, 7.25f, 2.5f}, Case{kSeedDrawingOne, 2.5f, 7.25f, 7.25f},
          Case{kSeedDrawingOne, -0.3f, 0.7f, 0.7f}, Case{kSeedDrawingOne, 7.25f, 2.5f, 2.5f}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " " << c.a << ".." << c.b);
        Random::InitState(c.seed);
        EXPECT_EQ(Random::Range(c.a, c.b), c.expected);
    }
    Random::InitState(kSeedDrawingZero);
    EXPECT_EQ(Random::Value(), 0.0f);
    Random::InitState(kSeedDrawingOne);
    EXPECT_EQ(Random::Value(), 1.0f);
}

TEST(RandomTest, ValueStaysInTheUnitInterval) {
    Random::InitState(5);
    double sum = 0;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
    }
    // The mean of 20000 even draws has a standard error of about 0.002, so 0.01 is a wide margin.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
}

TEST(RandomTest, NanBoundGivesTheMinimum) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in second place gives the first bound, and a NaN in first place is itself returned, so
    // the result is the first argument both times.
    EXPECT_EQ(Random::Range(1.0f, nan), 1.0f);
    EXPECT_TRUE(std::isnan(Random::Range(nan, 1.0f)));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A stream of its own draws what the engine's sequence draws for the same seed, and drawing
// from it leaves the engine's sequence where it was.
TEST(RandomStreamTest, SameDrawsAsTheEngineSequenceWithoutMovingIt) {
    Random::InitState(12345);
    RandomStream stream(12345);
    EXPECT_EQ(stream.seed(), 12345u);
    // The kinds of draw are mixed on purpose: if one of them used up a different number of raw
    // values in the stream, all later pairs would disagree.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(stream.Range(0, 100), Random::Range(0, 100));
        EXPECT_EQ(stream.Range(-2.5f, 7.0f), Random::Range(-2.5f, 7.0f));
        EXPECT_EQ(stream.Value(), Random::Value());
    }
    Random::InitState(9);
    const int first = Random::Range(0, 1000000);
    Random::InitState(9);
    RandomStream other(9);
    // The stream has the same seed as the engine's sequence, so if they shared state the next
    // engine draw would be the 21st and not the first.
    for (int i = 0; i < 20; ++i)
        other.NextUInt();
    EXPECT_EQ(Random::Range(0, 1000000), first);
    other.Init(12345);
    // This is the first raw draw recorded for seed 12345 above, so Init restarts a used stream
    // completely.
    EXPECT_EQ(other.NextUInt(), 2314518269u);
}

}  // namespace
}  // namespace engine
