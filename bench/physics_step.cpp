// One physics step with 300 bodies and their colliders, and one whole frame around it with the
// engine's other systems present (rendering through the null renderer).
// Goal: a fixed step well under 1 ms, so a frame at 60 Hz keeps most of its 16 ms for the game.
//
// And the game's own scene, played by the built-in player: everything the engine's physics does
// in its frame hooks (syncs, pose writing, fixture upkeep, contact dispatch, the casts' syncs)
// against b2World::Step alone, both timed by the physics system's own clock in the same run,
// over the frames the instruction count is taken over, with the clock's own cost taken off each
// timed span. Goal: the engine's physics at most 1.2 times Box2D's step.

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "BenchGame.h"
#include "BenchGoal.h"
#include "brambury/Services.h"
#include "engine/core/DataDir.h"
#include "engine/core/Random.h"
#include "engine/prefs/Preferences.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "game/GameComponents.h"
#include "game/GameSystems.h"

#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/testing/TestHarness.h"

using namespace engine;

namespace {

constexpr int kBodies = 300;

/// A floor, 15 stacks of 20 boxes on it (all 300 in contact with neighbours), each box with a
/// child trigger like the cat's feet. Sleeping off when `awake`, so every step does full work.
void BuildStacks(testing::TestHarness& h, bool awake) {
    GameObject& floor = h.Create("Floor");
    floor.AddComponent<BoxCollider2D>().setSize({100, 1});
    for (int i = 0; i < kBodies; ++i) {
        GameObject& box = h.Create("Box");
        box.transform().setPosition({-30.0f + 4.0f * static_cast<float>(i % 15),
                                     1.0f + 1.01f * static_cast<float>(i / 15), 0});
        box.AddComponent<Rigidbody2D>();
        box.AddComponent<BoxCollider2D>();
        GameObject& feet = h.Create("Feet", &box.transform());
        feet.transform().setLocalPosition({0, -0.5f, 0});
        auto& trigger = feet.AddComponent<BoxCollider2D>();
        trigger.setSize({0.8f, 0.1f});
        trigger.setIsTrigger(true);
    }
    auto* physics = PhysicsSystem::Current();
    physics->world().SetAllowSleeping(!awake);
    h.Step(60);  // settle into resting contacts
}

void BM_PhysicsStep(benchmark::State& state) {
    testing::TestHarness h;
    const bool awake = state.range(0) != 0;
    BuildStacks(h, awake);
    auto* physics = PhysicsSystem::Current();
    for (auto _ : state)
        physics->FixedStep(Time::fixedDeltaTime);
    state.counters["bodies"] = physics->bodyCount();
    state.counters["contacts"] = physics->world().GetContactCount();
}
BENCHMARK(BM_PhysicsStep)->ArgName("awake")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Box2D's own share of the step above (no syncing, pose writing or event delivery).
void BM_Box2DWorldStep(benchmark::State& state) {
    testing::TestHarness h;
    BuildStacks(h, state.range(0) != 0);
    b2World& world = PhysicsSystem::Current()->world();
    for (auto _ : state)
        world.Step(Time::fixedDeltaTime, PhysicsSystem::kVelocityIterations,
                   PhysicsSystem::kPositionIterations);
}
BENCHMARK(BM_Box2DWorldStep)->ArgName("awake")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_RunFrameWithNullSystems(benchmark::State& state) {
    testing::TestHarness h;
    InstallRendering(h.engine(), std::make_unique<NullRenderer>());
    GameObject& camera = h.Create("Main Camera");
    camera.setTag("MainCamera");
    camera.transform().setPosition({0, 5, -10});
    camera.AddComponent<Camera>();
    BuildStacks(h, state.range(0) != 0);
    // Frames of 1/50 s: exactly one fixed step each.
    for (auto _ : state)
        h.Step(1, Time::fixedDeltaTime);
}
BENCHMARK(BM_RunFrameWithNullSystems)
    ->ArgName("awake")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

// The frames the instruction count of the same run is taken over (frames 1,200 to 6,000 of
// `--headless --autoplay --seed 7`), so the two measures weigh the same mix of work: the early
// rooms hold fewer bodies, and Box2D's step is lighter there than later.
constexpr int kWarmUpFrames = 1200;  // signed in, first rooms built, the cat under way
constexpr int kGameFrames = 4800;

// What reading the steady clock adds to a timed span: the least of many back-to-back reads.
double ClockReadSeconds() {
    using Clock = std::chrono::steady_clock;
    double least = 1;
    for (int i = 0; i < 10000; ++i) {
        const auto a = Clock::now();
        const auto b = Clock::now();
        least = std::min(least, std::chrono::duration<double>(b - a).count());
    }
    return least;
}

void BM_PhysicsInTheGame(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path data =
        fs::temp_directory_path() / ("brambury-bench-physics-" + std::to_string(::getpid()));
    std::string error;
    Brambury::Services services;
    if (!bench::PrepareGame(data, services, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    EngineConfig config;
    config.headless = true;
    Engine engine(config);
    Brambury::GameSystemsOptions systems;
    systems.autoplay = true;
    Brambury::InstallGameSystems(engine, std::move(systems));
    if (!engine.LoadScene("BramburyMain", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        engine.RunFrame(Engine::kHeadlessFrameTime);
    PhysicsSystem::Timing& timing = PhysicsSystem::Current()->timing();
    for (auto _ : state) {
        timing = {};
        timing.clockSeconds = ClockReadSeconds();
        timing.on = true;
        for (int frame = 0; frame < kGameFrames; ++frame)
            engine.RunFrame(Engine::kHeadlessFrameTime);
        timing.on = false;
    }
    const double steps = static_cast<double>(std::max(timing.steps, 1L));
    state.counters["engine_physics_us_per_step"] = timing.systemSeconds * 1e6 / steps;
    state.counters["box2d_step_us"] = timing.box2dSeconds * 1e6 / steps;
    state.counters["bodies"] = PhysicsSystem::Current()->bodyCount();
    state.counters["clock_read_ns"] = timing.clockSeconds * 1e9;
    bench::ReportGoal("engine physics / b2World::Step, the game's scene (time)",
                      timing.systemSeconds / std::max(timing.box2dSeconds, 1e-9), "x",
                      bench::GoalIs::AtMost, 1.2);
    services.Stop();
    fs::remove_all(data);
}
BENCHMARK(BM_PhysicsInTheGame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
