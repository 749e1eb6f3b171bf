// The cat flying on through the stage with the game's templates: frames of flight across rooms
// that are appended ahead, collected behind and rebuilt from the pools. Reports the live scene
// objects and physics bodies after the run, which must stay flat however far the cat has gone.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"

using namespace engine;

namespace {

void BM_FlightThroughRooms(benchmark::State& state) {
    Brambury::RegisterGameComponents();
    testing::TestHarness h;
    std::string error;
    // The stage laid out as the game scene is to be (the tests keep it).
    if (!h.LoadSceneFile(BRAMBURY_ASSETS_DIR "/../tests/stage/data/stage.json", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    h.Step();
    Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
    h.Step();
    GameObject& cat = *h.scene().Find("Player");
    cat.transform().setPosition({cat.transform().position().x, 6, 0});
    cat.GetComponent<Rigidbody2D>()->setVelocity({25, 0});  // a room every two seconds
    h.Step(600);
    const double objectsBefore = static_cast<double>(h.scene().objectCount());
    for (auto _ : state)
        h.Step();
    state.counters["objects_before"] = objectsBefore;
    state.counters["objects_after"] = static_cast<double>(h.scene().objectCount());
    state.counters["bodies_after"] = static_cast<double>(PhysicsSystem::Current()->bodyCount());
    state.counters["cat_x"] = cat.transform().position().x;
}
BENCHMARK(BM_FlightThroughRooms)->Iterations(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
