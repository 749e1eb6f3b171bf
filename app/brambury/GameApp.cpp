#include "GameApp.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/DataDir.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/prefs/Preferences.h"
#include "engine/scene/Engine.h"
#include "flow/GameComponents.h"

namespace Brambury {

namespace {
constexpr float kMaxFrameTime = 0.1f;  // a stalled frame counts as 0.1 s of game time

// The log already goes to standard error.
int Fail(const std::string& message) {
    engine::Log::Error(message);
    return 1;
}
}  // namespace

int RunGame(const GameOptions& options) {
    if (!options.logFile.empty() && !engine::Log::SetFile(options.logFile)) return 1;

    const auto dataDir = engine::DataDir::Resolve(options.dataDir);
    std::string error;
    if (!engine::DataDir::Ensure(dataDir, &error)) return Fail(error);
    engine::DataDir::Set(dataDir);
    engine::Preferences::Open(dataDir / "preferences.json");

    engine::Random::InitState(options.seed ? *options.seed
                                           : static_cast<uint32_t>(std::chrono::steady_clock::now()
                                                                       .time_since_epoch()
                                                                       .count()));

    RegisterGameComponents();
    engine::EngineConfig config;
    config.headless = options.headless;
    engine::Engine engine(config);
    if (!engine.LoadScene(options.scene, &error)) return Fail("cannot start: " + error);

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    for (int64_t frame = 0; options.frames == 0 || frame < options.frames; ++frame) {
        if (engine.quitRequested()) break;
        float dt = engine::Engine::kHeadlessFrameTime;
        if (!options.headless) {
            // Pace to the target frame rate, measure what the frame really took.
            if (engine::Time::targetFrameRate > 0) {
                const auto frameLength =
                    std::chrono::duration<double>(1.0 / engine::Time::targetFrameRate);
                std::this_thread::sleep_until(last + std::chrono::duration_cast<Clock::duration>(
                                                         frameLength));
            }
            const auto now = Clock::now();
            dt = std::min(kMaxFrameTime, std::chrono::duration<float>(now - last).count());
            last = now;
        }
        engine.RunFrame(dt);
    }
    engine::Preferences::Save();
    return 0;
}

}  // namespace Brambury
