#pragma once
// The engine clock, read by game code. The frame driver (engine/scene/Engine.h) writes it.

#include <cstdint>

namespace engine {

struct Time {
    /// Game seconds of this frame: unscaledDeltaTime × timeScale. Inside fixed-step callbacks
    /// it is fixedDeltaTime.
    static inline float deltaTime = 0;
    /// Real seconds of this frame (headless: exactly 1/60).
    static inline float unscaledDeltaTime = 0;
    /// Length of one physics step in game seconds.
    static inline float fixedDeltaTime = 0.02f;
    /// 0 pauses game time; real-time waits and unscaled tweens go on.
    static inline float timeScale = 1;
    /// Game seconds since start (double, so long runs keep their precision).
    static inline double time = 0;
    /// Real seconds since start on the engine clock.
    static inline double unscaledTime = 0;
    /// Game time of the current fixed step.
    static inline double fixedTime = 0;
    /// Frames the driver asks for per second when windowed; -1 = as fast as the display allows.
    static inline int targetFrameRate = -1;
    /// Frames begun since start.
    static inline int64_t frameCount = 0;
    /// Wall time since start in seconds (real clock even headless).
    static double realtimeSinceStartup();
    /// How far game time has gone past the last fixed step, in steps (0..1): the weight for
    /// interpolating between the last two physics poses.
    static inline float fixedStepFraction = 0;
    /// True while fixed-step callbacks and the physics step run.
    static inline bool inFixedTimeStep = false;
};

}  // namespace engine
