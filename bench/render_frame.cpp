// One rendered frame through the null back end: 300 sprites projected, sorted back to front
// and batched (the CPU cost of drawing, without a GPU).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

using namespace engine;

static void BM_RenderFrame300Sprites(benchmark::State& state) {
    Log::SetConsole(false);
    Engine engine;
    auto null = std::make_unique<NullRenderer>();
    null->recordCalls = false;
    NullRenderer& r = *null;
    InstallRendering(engine, std::move(null));
    GameObject& cam = CreateGameObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.AddComponent<Camera>();
    // A few textures, so batches break the way a room's furniture breaks them.
    std::vector<std::shared_ptr<Sprite>> sprites;
    for (int i = 0; i < 6; ++i)
        sprites.push_back(
            Sprite::Create(std::make_shared<Texture2D>(64, 64), {0, 0, 64, 64}, {0.5f, 0.5f}, 64));
    for (int i = 0; i < 300; ++i) {
        GameObject& go = CreateGameObject("Sprite");
        go.transform().setPosition({static_cast<float>(i % 20) - 10.0f,
                                    static_cast<float>(i / 20) * 0.6f - 4.0f,
                                    static_cast<float>(i % 7) * 0.5f});
        auto& sr = go.AddComponent<SpriteRenderer>();
        sr.sprite = sprites[static_cast<size_t>(i) % sprites.size()];
        sr.sortingOrder = i % 3;
    }
    engine.RunFrame(Engine::kHeadlessFrameTime);  // starts everything
    for (auto _ : state) {
        engine.RunFrame(Engine::kHeadlessFrameTime);
        benchmark::DoNotOptimize(r.triangleCount());
    }
    state.counters["quads"] = static_cast<double>(r.triangleCount() / 2);
    state.counters["drawCalls"] = static_cast<double>(r.drawCallCount());
}
BENCHMARK(BM_RenderFrame300Sprites)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
