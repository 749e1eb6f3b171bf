// Drawing one 1280x720 frame of the real main scene, in the middle of a run played by the
// built-in player (the rooms, the scenery behind them, the cat, the HUD). The game runs
// headless without drawing until the run is under way; then the same frame is drawn over and
// over, so only the cost of drawing is measured. It is one game for every benchmark, its back
// end switched between them, in this order:
//
//  - BM_DrawFrame: SDL's software renderer; /glow:1 with the glow camera (as the game draws),
//    /glow:0 with it switched off.
//  - BM_AcceleratedFrame: SDL's OpenGL renderers in a window (under Xvfb, Mesa's llvmpipe);
//    skipped, with the reason, where there is no display or no such renderer.
//  - BM_DrawPreparation: the engine's own work of a frame (culling, projecting, sorting,
//    batching, the glow's passes) through the null back end, near the start of the run and
//    again 1,000 units into it: the player plays on for a minute, and the floor and roof
//    strips, which grow with the distance travelled, are grown by what it did not travel.
//  - BM_PlayedFrame: whole frames (update and software drawing) of the run as it goes on.
//
// Each figure with a goal is printed as a "GOAL | ..." line once every benchmark has run.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "BenchGame.h"
#include "BenchGoal.h"
#include "brambury/Services.h"
#include "engine/core/DataDir.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/SpriteRenderer.h"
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
// "Far into a run": this many world units past where the camera stood at the start.
constexpr float kFarDistance = 1000;
constexpr int kMostFramesToFar = 60 * 60;  // a minute of play

enum class Backend { Software, Null, Accelerated };

// The back end the game draws through, changed between benchmarks so that every figure is of
// the same game in the same run (a second game in one process would not start as the first).
// Each back end keeps its own copies of the textures and targets.
class SwitchedRenderer : public engine::Renderer {
public:
    std::string error;

    SwitchedRenderer() {
        null_ = std::make_unique<engine::NullRenderer>(engine::Vec2{kWidth, kHeight});
        null_->recordCalls = false;
        software_ = engine::SdlRenderer::CreateOffscreen(kWidth, kHeight, &error);
        current_ = software_ ? static_cast<engine::Renderer*>(software_.get()) : null_.get();
    }
    // False, with `error`, when that back end cannot be had here.
    bool Use(Backend b, const std::string& driver) {
        engine::Renderer* next = nullptr;
        if (b == Backend::Null) next = null_.get();
        if (b == Backend::Software) next = software_.get();
        if (b == Backend::Accelerated) next = Accelerated(driver);
        if (!next) {
            if (error.empty()) error = "no such back end";
            return false;
        }
        current_ = next;
        return true;
    }

    engine::Vec2 OutputSize() const override { return current_->OutputSize(); }
    void BeginFrame() override { current_->BeginFrame(); }
    void Clear(engine::Color c) override { current_->Clear(c); }
    void DrawGeometry(const engine::Texture2D* t, const std::vector<engine::RenderVertex>& v,
                      const std::vector<int>& i, engine::BlendMode b) override {
        current_->DrawGeometry(t, v, i, b);
    }
    void DrawGeometry(const engine::RenderTexture* t, const std::vector<engine::RenderVertex>& v,
                      const std::vector<int>& i, engine::BlendMode b) override {
        current_->DrawGeometry(t, v, i, b);
    }
    void SetRenderTarget(engine::RenderTexture* t) override { current_->SetRenderTarget(t); }
    void Present() override { current_->Present(); }
    bool ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) override {
        return current_->ReadPixels(rgba, w, h);
    }
    void ForgetTexture(uint64_t id) override {
        null_->ForgetTexture(id);
        if (software_) software_->ForgetTexture(id);
        for (auto& [name, r] : windows_)
            if (r) r->ForgetTexture(id);
    }

private:
    engine::Renderer* Accelerated(const std::string& driver) {
        auto it = windows_.find(driver);
        if (it != windows_.end()) {
            error = failures_[driver];
            return it->second.get();
        }
        std::unique_ptr<engine::SdlRenderer>& r = windows_[driver];
        // Frames as fast as they come, not paced by the display.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver.c_str());
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        std::string why;
        r = engine::SdlRenderer::CreateWindowed("Brambury draw bench", kWidth, kHeight, false,
                                                &why);
        SDL_RendererInfo info{};
        SDL_Renderer* sdl = r ? SDL_GetRenderer(r->window()) : nullptr;
        int w = 0, h = 0;
        if (sdl) SDL_GetRendererOutputSize(sdl, &w, &h);
        if (!r) {
            // why says it
        } else if (!sdl || SDL_GetRendererInfo(sdl, &info) != 0 || driver != info.name) {
            why = "no \"" + driver + "\" renderer here (SDL gave " +
                  (info.name ? std::string("\"") + info.name + "\"" : std::string("none")) + ")";
            r.reset();
        } else if (w != kWidth || h != kHeight) {
            why = "the window draws " + std::to_string(w) + "x" + std::to_string(h) + ", not " +
                  std::to_string(kWidth) + "x" + std::to_string(kHeight);
            r.reset();
        }
        failures_[driver] = why;
        error = why;
        return r.get();
    }

    std::unique_ptr<engine::NullRenderer> null_;
    std::unique_ptr<engine::SdlRenderer> software_;
    std::map<std::string, std::unique_ptr<engine::SdlRenderer>> windows_;
    std::map<std::string, std::string> failures_;
    engine::Renderer* current_ = nullptr;
};

// One game under way, kept for every benchmark of the program.
struct RunningGame {
    fs::path data;
    Services services;
    std::unique_ptr<engine::Engine> engine;
    engine::RenderSystem* render = nullptr;
    SwitchedRenderer* renderer = nullptr;
    std::string error;

    RunningGame() {
        engine::Log::SetConsole(false);
        data = fs::temp_directory_path() / ("brambury-draw-bench-" + std::to_string(::getpid()));
        if (!bench::PrepareGame(data, services, &error)) return;
        engine::EngineConfig config;
        config.headless = true;
        engine = std::make_unique<engine::Engine>(config);
        GameSystemsOptions systems;
        systems.autoplay = true;
        auto switched = std::make_unique<SwitchedRenderer>();
        if (!switched->error.empty()) {
            error = switched->error;
            return;
        }
        renderer = switched.get();
        systems.renderer = std::move(switched);
        render = &InstallGameSystems(*engine, std::move(systems)).render;
        render->DrawOnlyCaptures(true);
        if (!engine->LoadScene("BramburyMain", &error)) {
            render = nullptr;
            return;
        }
        RunFrames(kFramesToRun);
        render->DrawOnlyCaptures(false);
    }
    ~RunningGame() {
        engine.reset();
        services.Stop();
        fs::remove_all(data);
    }

    void RunFrames(int n) {
        for (int i = 0; i < n; ++i)
            engine->RunFrame(engine::Engine::kHeadlessFrameTime);
    }

    static std::unique_ptr<RunningGame>& Current() {
        static std::unique_ptr<RunningGame> game;
        return game;
    }
    // The game, drawing through `b` from now on; null, with the reason in `why`, when either
    // cannot be had.
    static RunningGame* Get(Backend b, std::string& why, const std::string& driver = "") {
        std::unique_ptr<RunningGame>& game = Current();
        if (!game) game = std::make_unique<RunningGame>();
        if (!game->render) {
            why = game->error;
            return nullptr;
        }
        if (!game->renderer->Use(b, driver)) {
            why = game->renderer->error;
            return nullptr;
        }
        return game.get();
    }
};

// The camera that draws only the glowing things (absent before the glow existed).
void SetGlow(bool on) {
    engine::Engine::Get().scene().ForEachObject([on](engine::GameObject& go) {
        if (go.name() == "Glow Camera") go.SetActive(on);
    });
}

float CameraX() {
    const engine::Camera* c = engine::Camera::main();
    return c ? c->transform().position().x : 0;
}

// Milliseconds a frame, of the last (longest) run of each benchmark, for the goals.
std::map<std::string, double>& Measured() {
    static std::map<std::string, double> m;
    return m;
}

// Runs `frame` for the benchmark's iterations and keeps its mean wall time under `key`.
template <typename Frame>
void TimeFrames(benchmark::State& state, const std::string& key, Frame frame) {
    frame();  // the first frame drawn lays out and uploads what the others reuse
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        Measured()[key] = took.count() / static_cast<double>(state.iterations());
}

// The game drawing through `b`, or null with the benchmark skipped and the reason given.
RunningGame* Ready(benchmark::State& state, Backend b, const std::string& driver = "") {
    std::string why;
    RunningGame* game = RunningGame::Get(b, why, driver);
    if (!game) state.SkipWithError(why.c_str());
    return game;
}

void BM_DrawFrame(benchmark::State& state) {
    RunningGame* game = Ready(state, Backend::Software);
    if (!game) return;
    const bool glow = state.range(0) != 0;
    SetGlow(glow);
    TimeFrames(state, glow ? "software glow" : "software", [&] { game->render->Render(); });
    state.counters["quads"] = static_cast<double>(game->render->lastFrameQuads());
    SetGlow(true);
}
BENCHMARK(BM_DrawFrame)->ArgName("glow")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_AcceleratedFrame(benchmark::State& state, const char* driver) {
    RunningGame* game = Ready(state, Backend::Accelerated, driver);
    if (!game) return;
    TimeFrames(state, std::string("accelerated ") + driver, [&] { game->render->Render(); });
    state.counters["quads"] = static_cast<double>(game->render->lastFrameQuads());
}
BENCHMARK_CAPTURE(BM_AcceleratedFrame, opengl, "opengl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AcceleratedFrame, opengles2, "opengles2")->Unit(benchmark::kMillisecond);

void BM_DrawPreparation(benchmark::State& state) {
    RunningGame* game = Ready(state, Backend::Null);
    if (!game) return;
    static float startX = CameraX();
    const bool far = state.range(0) != 0;
    static float grown = 0;
    if (far && CameraX() - startX + grown < kFarDistance) {
        // The built-in player plays on, undrawn, for a while; what it has not travelled of the
        // distance by then is added to the floor and roof strips as the room manager grows them
        // with the distance (what made the preparation grow along a run).
        game->render->DrawOnlyCaptures(true);
        for (int i = 0; i < kMostFramesToFar && CameraX() - startX < kFarDistance; i += 60)
            game->RunFrames(60);
        game->render->DrawOnlyCaptures(false);
        grown = std::max(0.0f, kFarDistance - (CameraX() - startX));
        engine::Engine::Get().scene().ForEachObject([](engine::GameObject& go) {
            if (go.name() != "expand_tilefloor" && go.name() != "expand_tileroof") return;
            if (auto* sr = go.GetComponent<engine::SpriteRenderer>())
                sr->size = sr->size + engine::Vec2{grown, 0};
        });
    }
    TimeFrames(state, far ? "preparation far" : "preparation start",
               [&] { game->render->Render(); });
    state.counters["travelled"] = CameraX() - startX;
    state.counters["stripsGrown"] = far ? grown : 0;
    state.counters["quads"] = static_cast<double>(game->render->lastFrameQuads());
}
BENCHMARK(BM_DrawPreparation)->ArgName("far")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PlayedFrame(benchmark::State& state) {
    RunningGame* game = Ready(state, Backend::Software);
    if (!game) return;
    SetGlow(state.range(0) != 0);
    for (auto _ : state)
        game->engine->RunFrame(engine::Engine::kHeadlessFrameTime);
    SetGlow(true);
}
BENCHMARK(BM_PlayedFrame)
    ->ArgName("glow")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

void ReportGoals() {
    const auto report = [](const std::string& key, const std::string& what, double goal) {
        const auto it = Measured().find(key);
        if (it != Measured().end())
            bench::ReportGoal(what, it->second, "ms", bench::GoalIs::AtMost, goal);
    };
    report("software glow", "draw frame 1280x720, software renderer, with glow", 8);
    report("software", "draw frame 1280x720, software renderer, no glow", 8);
    report("preparation start", "draw preparation a frame, near the start of a run", 0.1);
    report("preparation far", "draw preparation a frame, 1000 units into a run", 0.1);
    report("accelerated opengl", "draw frame 1280x720, SDL opengl (figure; half a frame)", 8);
    report("accelerated opengles2", "draw frame 1280x720, SDL opengles2 (figure; half a frame)", 8);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Ended here, while everything it uses is still there.
    RunningGame::Current().reset();
    ReportGoals();
    benchmark::Shutdown();
    return 0;
}
