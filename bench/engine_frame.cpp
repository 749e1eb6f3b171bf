// Engine overhead per frame: update dispatch, routine resumption and tween advance.
// Goal: under 50 ns of engine overhead per active component per frame.

#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/testing/TestHarness.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

class Ticker : public Component {
public:
    // Counting is the only work in Update, so the time measured is nearly all the engine's cost of
    // reaching it.
    int ticks = 0;
    void Update() override { ++ticks; }
};

class Idle : public Component {};  // visited by no per-frame pass

class Looper : public Component {
public:
    // Never finishes: each resumption goes once round the loop and suspends again, so a started
    // routine stays live for the whole run.
    Routine Loop() {
        for (;;)
            co_await NextFrame();
    }
};

void BM_UpdateDispatch(benchmark::State& state) {
    testing::TestHarness h;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        GameObject& go = h.Create("obj");
        go.AddComponent<Ticker>();
        go.AddComponent<Idle>();
    }
    h.Step();  // start pass
    for (auto _ : state)
        h.Step();
    // Counts one item per object a step, for its Ticker; the Idle beside it is left out.
    state.SetItemsProcessed(state.iterations() * n);
    // The rate is components stepped per second, and kInvert turns it into seconds per component:
    // 1,000 objects over 100 iterations in 5 ms give 20 million a second, inverted to 5e-8 s,
    // shown as 50n.
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateDispatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoutineResume(benchmark::State& state) {
    testing::TestHarness h;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto& l = h.Create("r").AddComponent<Looper>();
        l.StartCoroutine(l.Loop());
    }
    for (auto _ : state)
        h.Step();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutineResume)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TweenAdvance(benchmark::State& state) {
    testing::TestHarness h;
    const int n = static_cast<int>(state.range(0));
    // Declared after the harness, so these handles are destroyed before it.
    std::vector<Tween> tweens;
    for (int i = 0; i < n; ++i) {
        GameObject& go = h.Create("t");
        // The huge duration keeps the tweens from completing while the steps are timed, so each
        // step has all n to advance.
        tweens.push_back(Tweens::Move(go.transform(), {100, 0, 0}, 1e9f)
                             .SetAutoKill(false)
                             .SetEase(Ease::Linear));
    }
    for (auto _ : state)
        h.Step();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TweenAdvance)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Silenced before any benchmark runs, so that log output neither mixes with the results table
    // nor adds to the times.
    Log::SetConsole(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
