#include "engine/core/Random.h"

#include <array>
#include <chrono>
#include <cmath>
#include <mutex>

namespace engine {
namespace {

uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

struct Generator {
    std::mutex mutex;
    uint32_t seed = 0;
    std::array<uint32_t, 4> s{};

    Generator() { Init(SeedFromClock()); }

    static uint32_t SeedFromClock() {
        const auto ticks = static_cast<uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        return static_cast<uint32_t>(ticks ^ (ticks >> 32));
    }

    void Init(uint32_t newSeed) {
        seed = newSeed;
        uint64_t x = newSeed;
        for (size_t i = 0; i < s.size(); i += 2) {
            // SplitMix64 step.
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            s[i] = static_cast<uint32_t>(z);
            s[i + 1] = static_cast<uint32_t>(z >> 32);
        }
        // xoshiro's one forbidden state.
        if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) s[0] = 1;
    }

    // xoshiro128** 1.1 (Blackman and Vigna).
    uint32_t Next() {
        const uint32_t result = Rotl(s[1] * 5, 7) * 9;
        const uint32_t t = s[1] << 9;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 11);
        return result;
    }

    // A uniform value in [0, span) without modulo bias (Lemire's multiply-and-reject).
    uint32_t Below(uint32_t span) {
        uint64_t m = static_cast<uint64_t>(Next()) * span;
        auto low = static_cast<uint32_t>(m);
        if (low < span) {
            const uint32_t threshold = (0u - span) % span;
            while (low < threshold) {
                m = static_cast<uint64_t>(Next()) * span;
                low = static_cast<uint32_t>(m);
            }
        }
        return static_cast<uint32_t>(m >> 32);
    }

    float Unit() {
        // The top 24 bits over 2^24 - 1: both 0 and 1 are reachable, and every step is exact in
        // a float. The division is done in double so the result is the same everywhere.
        const uint32_t bits = Next() >> 8;
        return static_cast<float>(static_cast<double>(bits) / 16777215.0);
    }
};

Generator& Gen() {
    static Generator generator;
    return generator;
}

}  // namespace

void Random::InitState(uint32_t seed) {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    g.Init(seed);
}

uint32_t Random::Seed() {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return g.seed;
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The span of two ints can exceed INT_MAX but always fits 32 unsigned bits.
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + g.Below(span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    if (std::isnan(minInclusive) || std::isnan(maxInclusive)) return minInclusive;
    float t;
    {
        Generator& g = Gen();
        const std::lock_guard lock(g.mutex);
        t = g.Unit();
    }
    // Separate statements so no compiler fuses them into an FMA, which would round differently
    // on some platforms.
    const double span = static_cast<double>(maxInclusive) - minInclusive;
    const double offset = span * t;
    double r = minInclusive + offset;
    const double lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
    const double hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
    if (r < lo) r = lo;
    if (r > hi) r = hi;
    return static_cast<float>(r);
}

float Random::Value() {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return g.Unit();
}

uint32_t Random::NextUInt() {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return g.Next();
}

}  // namespace engine
