// The glow, the simple blur and the replacement-shader components on a camera.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "effects/BlackCameraShader.h"
#include "effects/QuickGlow.h"
#include "effects/ReplacementShaderEffect.h"
#include "effects/SimpleBlur.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

using engine::GameObject;
using engine::NullRenderer;
using engine::testing::TestHarness;

namespace {

// A camera over opaque black, as the glow camera is, seeing one lamp, on a 400 × 200 null back
// end; the pool's targets are counted by size.
struct GlowView {
    // The harness owns everything the three pointers below refer to, so they are good only as long
    // as it lives.
    TestHarness h;
    NullRenderer* r = nullptr;
    engine::RenderSystem* render = nullptr;
    engine::Camera* camera = nullptr;
    GlowView() {
        Brambury::RegisterGameComponents();
        auto null = std::make_unique<NullRenderer>(engine::Vec2{400, 200});
        // Must be taken before the move on the next line, which leaves the unique_ptr empty. The
        // tests read the recorded draw calls through this pointer.
        r = null.get();
        render = &engine::InstallRendering(h.engine(), std::move(null));
        GameObject& cam = h.Create("Glow Camera");
        cam.transform().setPosition({0, 0, -10});
        camera = &cam.AddComponent<engine::Camera>();
        camera->backgroundColor = engine::Color::black();
        GameObject& lamp = h.Create("Lamp");
        auto& sr = lamp.AddComponent<engine::SpriteRenderer>();
        sr.sprite =
            engine::Sprite::Create(engine::Texture2D::White(), {0, 0, 1, 1}, {0.5f, 0.5f}, 1);
    }
    // Adds the glow to the camera with both of its materials. The fields are filled in after the
    // component is added, so call this before the first Step, or a frame would be drawn with a
    // half-configured glow.
    Brambury::QuickGlow& Glow(int iterations, int downRes) {
        auto& glow = camera->gameObject().AddComponent<Brambury::QuickGlow>();
        glow.BlurMaterial = std::make_shared<engine::Material>("Hidden/GlowBlur");
        glow.BlurMaterial->SetFloat("_Size", 2);
        glow.AddMaterial = std::make_shared<engine::Material>("Hidden/GlowAdditive");
        glow.AddMaterial->SetFloat("_Intensity", 1);
        glow.Iterations = iterations;
        glow.DownRes = downRes;
        return glow;
    }
    // Blur passes of the last frame: groups of taps drawn into one target, by its size.
    std::map<std::pair<int, int>, int> BlurPasses() const {
        // Counts additive draws per off-screen target. Target 0 is the output, where the finished
        // glow is added, so it is left out and only the blur itself is counted.
        std::map<uint64_t, int> taps;
        for (const auto& c : r->calls())
            if (c.blend == engine::BlendMode::Additive && c.targetId != 0) ++taps[c.targetId];
        std::map<std::pair<int, int>, int> bySize;
        for (const auto& [target, n] : taps) {
            // One pass is exactly kBlurTaps draws, so a remainder would mean that something other
            // than whole blur passes was drawn additively into the target.
            EXPECT_EQ(n % engine::Graphics::kBlurTaps, 0);
            // Passes into different targets of one size are added up: two into one 100 × 50 target
            // and one into another count as three. The sizes map must be filled beforehand, since
            // at() throws for an id it doesn't know.
            bySize[sizes.at(target)] += n / engine::Graphics::kBlurTaps;
        }
        return bySize;
    }
    std::map<uint64_t, std::pair<int, int>> sizes;
};

}  // namespace

// Each DownRes step halves both sides: 400 × 200 becomes 100 × 50 at 2 and stays as it is at 0.
// The value 33 gives 200 × 100, the same as 1, as a shift count taken modulo 32 would. With no
// iterations there must be no blur pass at all.
TEST(CameraEffects, TheGlowBlursIterationsTimesAtTheReducedSizeAndReturnsEveryTarget) {
    struct Case {
        int iterations, downRes;
        std::pair<int, int> blurSize;
    };
    for (const Case& c : {Case{3, 2, {100, 50}}, Case{1, 0, {400, 200}}, Case{0, 1, {200, 100}},
                          Case{2, 33, {200, 100}}}) {
        SCOPED_TRACE(std::to_string(c.iterations) + " iterations, DownRes " +
                     std::to_string(c.downRes));
        GlowView v;
        v.Glow(c.iterations, c.downRes);
        // Emptied so that a complaint about an unreleased target found below can only come from
        // this case's frame.
        engine::Log::ClearRing();
        v.h.Step();
        auto& pool = v.render->renderTextures();
        // Every target the pool made: their sizes by id.
        v.sizes.clear();
        for (int w : {400, 200, 100})
            for (int hgt : {200, 100, 50}) {
                // Borrow and give back each kind to learn the ids the frame used.
                std::vector<engine::RenderTexture*> taken;
                // All six are held at the same time. If each were released before the next was
                // asked for, the pool could hand out the same target again and the other ids would
                // never be learned.
                for (int i = 0; i < 6; ++i) {
                    engine::RenderTexture& t = pool.Get(w, hgt);
                    v.sizes[t.id()] = {w, hgt};
                    taken.push_back(&t);
                }
                for (auto* t : taken)
                    pool.Release(*t);
            }
        // Only now, as the count looks up the size of each target in the map just filled.
        const auto passes = v.BlurPasses();
        if (c.iterations == 0) {
            EXPECT_TRUE(passes.empty());
        } else {
            ASSERT_EQ(passes.size(), 1u);
            EXPECT_EQ(passes.begin()->first, c.blurSize);
            EXPECT_EQ(passes.begin()->second, c.iterations);
        }
        // The loop above has returned its own loans, so anything still in use would be a target
        // the glow kept.
        EXPECT_EQ(pool.inUse(), 0u);
        EXPECT_FALSE(engine::Log::RingContains("was not released"));
        // The last draw adds the blurred copy over the output.
        EXPECT_EQ(v.r->calls().back().targetId, 0u);
        EXPECT_EQ(v.r->calls().back().blend, engine::BlendMode::Additive);
    }
}

// Here the blur goes straight to the output, so the additive draws are counted on target 0, and
// there must be exactly one pass of them. The component stays enabled when its material is taken
// away, and the frame must still arrive, as a plain copy.
TEST(CameraEffects, SimpleBlurSendsTheFrameThroughItsMaterial) {
    GlowView v;
    auto& blur = v.camera->gameObject().AddComponent<Brambury::SimpleBlur>();
    blur.background = std::make_shared<engine::Material>("Hidden/SimpleBlur");
    v.h.Step();
    int taps = 0;
    for (const auto& c : v.r->calls())
        taps += c.blend == engine::BlendMode::Additive && c.targetId == 0;
    EXPECT_EQ(taps, engine::Graphics::kBlurTaps);
    blur.background.reset();
    v.h.Step();
    EXPECT_EQ(v.r->calls().back().blend, engine::BlendMode::None) << "no material: a copy";
}

TEST(CameraEffects, ReplacementComponentsSetTheCameraWhileEnabledAndNothingWithoutAShader) {
    GlowView v;
    auto overdraw = std::make_shared<engine::Shader>();
    overdraw->name = "Overdraw";
    // The sub-shader has no tags and draws additively. That makes it easy to tell from normal
    // sprite drawing, which is alpha blended, when the first draw call is inspected below.
    overdraw->subShaders.push_back({{}, std::make_shared<engine::Material>("Silhouette/Additive")});
    auto black = std::make_shared<engine::Shader>();
    black->name = "Black";

    auto& effect = v.camera->gameObject().AddComponent<Brambury::ReplacementShaderEffect>();
    // A component is enabled as soon as it is added, when it has no shader yet. The settings are
    // applied on enabling, so it is switched off, filled in and switched on again.
    effect.setEnabled(false);
    effect.OverDrawColor = {0.2f, 0.1f, 0, 1};
    effect.ReplacementShader = overdraw;
    effect.setEnabled(true);
    EXPECT_EQ(v.camera->replacementShader(), overdraw.get());
    EXPECT_EQ(v.camera->replacementTag(), "");
    EXPECT_EQ(engine::Shader::GetGlobalColor("_OverDrawColor"), (engine::Color{0.2f, 0.1f, 0, 1}));
    v.h.Step();
    // The first draw is the lamp. Its blend mode shows that the replacement reaches the actual
    // drawing and not just the camera's field.
    EXPECT_EQ(v.r->calls()[0].blend, engine::BlendMode::Additive);
    effect.setEnabled(false);
    EXPECT_EQ(v.camera->replacementShader(), nullptr) << "normal drawing at once";
    v.h.Step();
    EXPECT_EQ(v.r->calls()[0].blend, engine::BlendMode::Alpha);

    // The other effect is off at this point, so the camera has no replacement, and a component
    // added without a shader must leave it that way.
    auto& blackEffect = v.camera->gameObject().AddComponent<Brambury::BlackCameraShader>();
    EXPECT_EQ(v.camera->replacementShader(), nullptr) << "no shader: nothing changes";
    blackEffect.setEnabled(false);
    blackEffect.replacementShader = black;
    blackEffect.setEnabled(true);
    EXPECT_EQ(v.camera->replacementShader(), black.get());
    EXPECT_EQ(v.camera->replacementTag(), "RenderType");
    blackEffect.setEnabled(false);
    EXPECT_EQ(v.camera->replacementShader(), nullptr);

    // One without a shader leaves another's replacement alone when it is switched off.
    effect.setEnabled(true);
    auto& idle = v.camera->gameObject().AddComponent<Brambury::BlackCameraShader>();
    idle.setEnabled(false);
    EXPECT_EQ(v.camera->replacementShader(), overdraw.get());
}
