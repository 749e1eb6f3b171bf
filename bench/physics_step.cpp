// One physics step with 300 bodies and their colliders, and one whole frame around it with the
// engine's other systems present (rendering through the null renderer).
// Goal: a fixed step well under 1 ms, so a frame at 60 Hz keeps most of its 16 ms for the game.

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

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

}  // namespace

BENCHMARK_MAIN();
