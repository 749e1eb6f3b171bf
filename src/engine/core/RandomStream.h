#pragma once

#include <array>
#include <cstdint>

namespace engine {

/// A random sequence of its own, with the engine generator's algorithm and mapping to ranges
/// (see Random.h): the same seed gives the same draws as Random. For draws that must not move
/// the engine's sequence (scenery dressed while the furniture of a seeded run stays the same).
/// Not thread-safe; one owner draws from it.
class RandomStream {
public:
    /// A sequence started from `seed`.
    explicit RandomStream(uint32_t seed = 0) { Init(seed); }
    /// Restarts the sequence from `seed`.
    void Init(uint32_t seed);
    /// The seed the sequence started from.
    uint32_t seed() const { return seed_; }

    /// A whole number in [minInclusive, maxExclusive), every value equally likely;
    /// minInclusive when maxExclusive <= minInclusive.
    int Range(int minInclusive, int maxExclusive);
    /// A number in [minInclusive, maxInclusive], both ends included, the bounds in either
    /// order.
    float Range(float minInclusive, float maxInclusive);
    /// A number in [0, 1], both ends included, in steps of 1 / (2^24 - 1).
    float Value();
    /// The next raw 32 bits.
    uint32_t NextUInt();

private:
    uint32_t Below(uint32_t span);
    uint32_t seed_ = 0;
    std::array<uint32_t, 4> s_{};
};

}  // namespace engine
