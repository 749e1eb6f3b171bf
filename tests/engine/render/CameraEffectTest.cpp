/*
 * Checks which draw calls a frame produces when cameras have effects, a replacement material or a
 * screen overlay beside them. A null renderer records the calls of the latest frame in order, so
 * each test builds a scene, steps the engine and reads the list. In a call, target 0 is the output
 * and texture 0 means untextured. The last test works the pool of temporary targets directly,
 * without an engine.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraEffect.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/Drawable.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// A glow in the usual shape: a scaled-down copy, added back over the frame.
class Glow : public CameraEffect {
public:
    // Kept as plain ids, so the test can match them against the recorded calls after the pass is
    // over.
    uint64_t sourceId = 0, smallId = 0;
    void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
        sourceId = source.id();
        // A quarter of each side: the 400 x 200 frame gives a 100 x 50 copy.
        RenderTexture* small = Graphics::GetTemporary(source.width() / 4, source.height() / 4);
        smallId = small->id();
        Graphics::Blit(source, small);
        // This copy overwrites the destination, so it must come before the additive one or it
        // would wipe out the glow.
        Graphics::Blit(source, destination);
        Graphics::Blit(*small, destination, BlendMode::Additive, {1, 1, 1, 0.5f});
        // Only after the last blit that reads it, since a released target may be handed out again.
        Graphics::ReleaseTemporary(small);
    }
};

// A screen overlay drawing one flat quad in the corner.
class Overlay : public Drawable {
public:
    Bounds bounds() const override { return {}; }
    // Takes the quad out of the cameras' own drawing, so it appears once however many cameras
    // there are.
    bool drawsAfterCameras() const override { return true; }
    void Draw(DrawBatcher& batch) override {
        // With no texture the call records texture id 0, by which the test tells the overlay from
        // sprites and blits.
        batch.AddScreenQuad(nullptr, {Vec2{0, 10}, Vec2{10, 10}, Vec2{10, 0}, Vec2{0, 0}},
                            {Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}},
                            {Color::white(), Color::white(), Color::white(), Color::white()});
    }
};

// One camera at z = -10 looking at one sprite at the origin, on a 400 x 200 null renderer.
struct Scene3 {
    TestHarness h;
    NullRenderer* r = nullptr;
    Camera* camera = nullptr;
    std::shared_ptr<Texture2D> texture = std::make_shared<Texture2D>(2, 2);
    Scene3() {
        auto null = std::make_unique<NullRenderer>(Vec2{400, 200});
        // Taken before the move, because the engine owns the renderer afterwards. The pointer is
        // good only as long as the harness lives.
        r = null.get();
        InstallRendering(h.engine(), std::move(null));
        GameObject& cam = h.Create("Cam");
        cam.transform().setPosition({0, 0, -10});
        camera = &cam.AddComponent<Camera>();
        h.Create("Sprite").AddComponent<SpriteRenderer>().sprite =
            Sprite::Create(texture, {0, 0, 2, 2}, {0.5f, 0.5f}, 2);
    }
};

}  // namespace

TEST(CameraEffect, CameraDrawsIntoATargetThatTheEffectCarriesToTheOutput) {
    Scene3 s;
    Glow& glow = s.camera->gameObject().AddComponent<Glow>();
    s.h.Step();
    const auto& calls = s.r->calls();
    ASSERT_EQ(calls.size(), 4u);
    // The sprite went into the camera's target, the pass read that target.
    EXPECT_EQ(calls[0].textureId, s.texture->id());
    // The effect's source is the very target the sprite was drawn into, and the next check shows
    // it isn't the output.
    EXPECT_EQ(calls[0].targetId, glow.sourceId);
    EXPECT_NE(glow.sourceId, 0u);
    // Scaled copy, copy to the output, additive glow on the output.
    EXPECT_EQ(calls[1].targetId, glow.smallId);
    EXPECT_EQ(calls[1].vertices[2].position, Vec2(100, 0)) << "stretched over the 100 x 50 copy";
    EXPECT_EQ(calls[2].textureId, glow.sourceId);
    EXPECT_EQ(calls[2].targetId, 0u);
    EXPECT_EQ(calls[2].blend, BlendMode::None);
    EXPECT_EQ(calls[3].textureId, glow.smallId);
    EXPECT_EQ(calls[3].blend, BlendMode::Additive);
    EXPECT_FLOAT_EQ(calls[3].vertices[0].color.a, 0.5f);
    // Targets are reused frame after frame, none is left out.
    auto& pool = s.h.engine().GetSystem<RenderSystem>()->renderTextures();
    EXPECT_EQ(pool.inUse(), 0u);
    s.h.Step(3);
    // Still just the camera's target and the small copy after three more frames, so nothing new is
    // created per frame.
    EXPECT_EQ(pool.size(), 2u);

    glow.setEnabled(false);
    s.h.Step();
    // With the effect off, the sprite's draw is the only call left.
    ASSERT_EQ(s.r->calls().size(), 1u);
    EXPECT_EQ(s.r->calls()[0].targetId, 0u) << "no effect: straight to the output";
}

TEST(CameraEffect, ScreenOverlaysDrawOnceAfterEveryCameraAndItsEffects) {
    Scene3 s;
    s.camera->gameObject().AddComponent<Glow>();
    GameObject& second = s.h.Create("Second");
    second.transform().setPosition({0, 0, -10});
    // A lower depth draws earlier. This camera has no effect, so its sprite goes straight to the
    // output.
    second.AddComponent<Camera>().depth = -1;  // draws first
    s.h.Create("Ui").AddComponent<Overlay>();
    s.h.Step();
    const auto& calls = s.r->calls();
    // Second camera's sprite, first camera's sprite into its target, three blits, the overlay.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls.back().textureId, 0u);
    EXPECT_EQ(calls.back().targetId, 0u);
    EXPECT_EQ(calls.back().vertices[1].position, Vec2(10, 10));
    // Every call before the last has a texture, so the overlay was drawn once and not per camera.
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        EXPECT_NE(calls[i].textureId, 0u);
}

TEST(CameraEffect, ReplacementMaterialDrawsSilhouettesInItsColour) {
    Scene3 s;
    auto silhouette = std::make_shared<Material>("Silhouette");
    silhouette->setColor({1, 0, 0, 1});
    s.camera->replacementMaterial = silhouette;
    s.h.Step();
    ASSERT_EQ(s.r->calls().size(), 1u);
    EXPECT_NE(s.r->calls()[0].textureId, s.texture->id()) << "a white-with-alpha copy";
    // The material's colour arrives through the vertices, which is why the texture must be a
    // different one from the sprite's own.
    EXPECT_EQ(s.r->calls()[0].vertices[0].color, Color(1, 0, 0, 1));
}

TEST(RenderTexturePool, ReusesReleasedTargetsOfTheSameSizeAndTakesBackForgottenOnes) {
    Log::ClearRing();
    RenderTexturePool pool;
    RenderTexture& a = pool.Get(64, 32);
    pool.Release(a);
    // Released and of the same size, so the same object comes back. It is now in use again, which
    // forces the next request to create another.
    EXPECT_EQ(&pool.Get(64, 32), &a);
    RenderTexture& b = pool.Get(64, 32);
    EXPECT_NE(&b, &a);
    EXPECT_NE(&pool.Get(32, 32), &a);
    // a, b and the 32 x 32 one are all out, and none is released before the frame ends.
    EXPECT_EQ(pool.inUse(), 3u);
    // Takes the three back itself and logs that they were forgotten.
    pool.EndFrame();
    EXPECT_EQ(pool.inUse(), 0u);
    EXPECT_TRUE(Log::RingContains("temporary render target was not released"));
    // Runs kIdleFramesKept + 1 times, enough for idle targets to be freed. The references a and b
    // must not be used after this.
    for (int i = 0; i <= RenderTexturePool::kIdleFramesKept; ++i)
        pool.EndFrame();
    EXPECT_EQ(pool.size(), 0u);
}
