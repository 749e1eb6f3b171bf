#pragma once
// The engine's random generator. One sequence per process, so a run is repeatable for a seed
// (`--seed N`). The algorithm and the mapping to ranges are our own and fixed (xoshiro128**, its
// state filled by SplitMix64 from the seed), so a seed gives the same draws on every platform and
// standard library. Changing either breaks recorded runs and their tests.
//
// Thread-safe, though only draws made in a fixed order (the main thread's) are repeatable.
// Draws that must leave this sequence alone come from a RandomStream of their own.

#include <cstdint>

namespace engine {

class Random {
public:
    /// Restarts the sequence from `seed`.
    static void InitState(uint32_t seed);
    /// The seed the current sequence started from (taken from the clock unless InitState was
    /// called).
    static uint32_t Seed();

    /// A whole number in [minInclusive, maxExclusive), every value equally likely. Returns
    /// minInclusive when maxExclusive <= minInclusive.
    static int Range(int minInclusive, int maxExclusive);
    /// A number in [minInclusive, maxInclusive], both ends included. The bounds may come in
    /// either order.
    static float Range(float minInclusive, float maxInclusive);
    /// A number in [0, 1], both ends included, in steps of 1 / (2^24 - 1).
    static float Value();

    /// The next raw 32 bits of the sequence.
    static uint32_t NextUInt();
};

}  // namespace engine
