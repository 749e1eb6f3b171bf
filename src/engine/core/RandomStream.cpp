#include "engine/core/RandomStream.h"

#include <cmath>

namespace engine {

namespace {
uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}
}  // namespace

void RandomStream::Init(uint32_t seed) {
    seed_ = seed;
    uint64_t x = seed;
    for (size_t i = 0; i < s_.size(); i += 2) {
        // SplitMix64 step.
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        s_[i] = static_cast<uint32_t>(z);
        s_[i + 1] = static_cast<uint32_t>(z >> 32);
    }
    // xoshiro's one forbidden state.
    if (s_[0] == 0 && s_[1] == 0 && s_[2] == 0 && s_[3] == 0) s_[0] = 1;
}

// xoshiro128** 1.1 (Blackman and Vigna).
uint32_t RandomStream::NextUInt() {
    const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

// A uniform value in [0, span) without modulo bias (Lemire's multiply-and-reject).
uint32_t RandomStream::Below(uint32_t span) {
    uint64_t m = static_cast<uint64_t>(NextUInt()) * span;
    auto low = static_cast<uint32_t>(m);
    if (low < span) {
        const uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            m = static_cast<uint64_t>(NextUInt()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<uint32_t>(m >> 32);
}

int RandomStream::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The span of two ints can exceed INT_MAX but always fits 32 unsigned bits.
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + Below(span));
}

float RandomStream::Value() {
    // The top 24 bits over 2^24 - 1: both 0 and 1 are reachable, and every step is exact in a
    // float. The division is done in double so the result is the same everywhere.
    const uint32_t bits = NextUInt() >> 8;
    return static_cast<float>(static_cast<double>(bits) / 16777215.0);
}

float RandomStream::Range(float minInclusive, float maxInclusive) {
    if (std::isnan(minInclusive) || std::isnan(maxInclusive)) return minInclusive;
    const float t = Value();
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

}  // namespace engine
