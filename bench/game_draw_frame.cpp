// Drawing one 1280x720 frame of the real main scene on SDL's software renderer, in the middle of
// a run played by the built-in player (the rooms, the scenery behind them, the cat, the HUD).
// The game runs headless without drawing until the run is under way; then the same frame is
// drawn over and over, so only the cost of drawing is measured. BM_DrawFrame/glow:1 draws with
// the glow camera, /glow:0 with it switched off; BM_PlayedFrame runs whole frames (update and
// drawing) of the run as it goes on.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "brambury/Services.h"
#include "engine/core/DataDir.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/GameSystems.h"

namespace fs = std::filesystem;
using namespace Brambury;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kFramesToRun = 1200;  // signed in, camera at the play station, a few launches

// One game under way, kept for every benchmark of the program.
struct RunningGame {
    fs::path data;
    Services services;
    std::unique_ptr<engine::Engine> engine;
    engine::RenderSystem* render = nullptr;
    std::string error;

    RunningGame() {
        engine::Log::SetConsole(false);
        data = fs::temp_directory_path() / ("brambury-draw-bench-" + std::to_string(::getpid()));
        fs::remove_all(data);
        if (!engine::DataDir::Ensure(data, &error)) return;
        engine::DataDir::Set(data);
        engine::Preferences::Open(data / "preferences.json");
        engine::Random::InitState(7);
        ServiceOptions options;
        options.dataDir = data;
        if (!services.Start(options, &error)) return;
        RegisterGameComponents();
        engine::EngineConfig config;
        config.headless = true;
        engine = std::make_unique<engine::Engine>(config);
        GameSystemsOptions systems;
        systems.autoplay = true;
        systems.renderer = engine::SdlRenderer::CreateOffscreen(kWidth, kHeight, &error);
        if (!systems.renderer) return;
        render = &InstallGameSystems(*engine, std::move(systems)).render;
        render->DrawOnlyCaptures(true);
        if (!engine->LoadScene("BramburyMain", &error)) {
            render = nullptr;
            return;
        }
        for (int i = 0; i < kFramesToRun; ++i)
            engine->RunFrame(engine::Engine::kHeadlessFrameTime);
        render->DrawOnlyCaptures(false);
    }
    ~RunningGame() {
        engine.reset();
        services.Stop();
        fs::remove_all(data);
    }
    static RunningGame& Get() {
        static RunningGame game;
        return game;
    }
};

// The camera that draws only the glowing things (absent before the glow existed).
void SetGlow(bool on) {
    engine::Engine::Get().scene().ForEachObject([on](engine::GameObject& go) {
        if (go.name() == "Glow Camera") go.SetActive(on);
    });
}

void BM_DrawFrame(benchmark::State& state) {
    RunningGame& game = RunningGame::Get();
    if (!game.render) {
        state.SkipWithError(game.error.c_str());
        return;
    }
    SetGlow(state.range(0) != 0);
    for (auto _ : state)
        game.render->Render();
    state.counters["quads"] = static_cast<double>(game.render->lastFrameQuads());
    SetGlow(true);
}
BENCHMARK(BM_DrawFrame)->ArgName("glow")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlayedFrame(benchmark::State& state) {
    RunningGame& game = RunningGame::Get();
    if (!game.render) {
        state.SkipWithError(game.error.c_str());
        return;
    }
    SetGlow(state.range(0) != 0);
    for (auto _ : state)
        game.engine->RunFrame(engine::Engine::kHeadlessFrameTime);
    SetGlow(true);
}
BENCHMARK(BM_PlayedFrame)
    ->ArgName("glow")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
