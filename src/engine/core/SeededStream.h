#pragma once

#include <cstdint>

#include "engine/core/Random.h"
#include "engine/core/RandomStream.h"

namespace engine {

/// A random stream for one purpose (a kind of scenery), started from the engine's seed mixed
/// with `purpose` and started again whenever the engine's sequence is re-seeded: a seeded run
/// repeats these draws too, and drawing them never moves the engine's own sequence (so the
/// furniture a seed draws stays the same whatever the scenery does).
class SeededStream {
public:
    explicit SeededStream(uint32_t purpose) : purpose_(purpose) {}
    RandomStream& get() {
        const uint32_t seed = Random::Seed();
        if (!started_ || seed != seed_) {
            seed_ = seed;
            started_ = true;
            stream_.Init(seed ^ (purpose_ * 0x9E3779B9u));
        }
        return stream_;
    }

private:
    uint32_t purpose_;
    uint32_t seed_ = 0;
    bool started_ = false;
    RandomStream stream_;
};

}  // namespace engine
