/*
 * Forwards each call to one shared RandomStream while holding its mutex. The lock spans a single
 * draw, so draws from several threads may interleave.
 */
#include "engine/core/Random.h"

#include <chrono>
#include <mutex>

#include "engine/core/RandomStream.h"

namespace engine {
namespace {

// The process's one sequence: a stream behind a lock.
struct Generator {
    std::mutex mutex;
    RandomStream stream{SeedFromClock()};

    static uint32_t SeedFromClock() {
        const auto ticks = static_cast<uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        // Folds the high half into the low half so both affect the seed: halves of 5 and 3 give 6.
        return static_cast<uint32_t>(ticks ^ (ticks >> 32));
    }
};

Generator& Gen() {
    // Built on the first call, which C++ makes thread-safe, so static initialisers elsewhere can
    // draw too.
    static Generator generator;
    return generator;
}

}  // namespace

void Random::InitState(uint32_t seed) {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    g.stream.Init(seed);
}

uint32_t Random::Seed() {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    // This is the starting seed, which draws don't change; SeededStream compares it to notice a
    // re-seed.
    return g.stream.seed();
}

int Random::Range(int minInclusive, int maxExclusive) {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return g.stream.Range(minInclusive, maxExclusive);
}

float Random::Range(float minInclusive, float maxInclusive) {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return g.stream.Range(minInclusive, maxInclusive);
}

float Random::Value() {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return g.stream.Value();
}

uint32_t Random::NextUInt() {
    Generator& g = Gen();
    const std::lock_guard lock(g.mutex);
    return g.stream.NextUInt();
}

}  // namespace engine
