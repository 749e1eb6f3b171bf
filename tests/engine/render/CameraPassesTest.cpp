// Full-frame passes through materials (blur, blend), what a pass may skip of a mostly empty
// frame, cameras that draw some layers only, and replacement shaders chosen per object.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraEffect.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

EngineConfig RenderData() {
    EngineConfig c;
    c.assetsDir = BRAMBURY_TESTS_DIR "/engine/render/data";
    return c;
}

std::shared_ptr<Texture2D> Solid(Color32 c, int size = 4) {
    auto t = std::make_shared<Texture2D>(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            t->SetPixel(x, y, c);
    t->Apply();
    return t;
}

// A camera at z = -10 over a 400 × 200 null back end.
struct View {
    TestHarness h{RenderData()};
    NullRenderer* r = nullptr;
    Camera* camera = nullptr;
    View() {
        auto null = std::make_unique<NullRenderer>(Vec2{400, 200});
        r = null.get();
        InstallRendering(h.engine(), std::move(null));
        GameObject& cam = h.Create("Cam");
        cam.transform().setPosition({0, 0, -10});
        camera = &cam.AddComponent<Camera>();
    }
    SpriteRenderer& Sprite(const std::string& name, Vec3 at, std::shared_ptr<Texture2D> t,
                           int layer = 0) {
        GameObject& go = h.Create(name);
        go.setLayer(layer);
        go.transform().setPosition(at);
        auto& sr = go.AddComponent<SpriteRenderer>();
        sr.sprite = Sprite::Create(t, {0, 0, 4, 4}, {0.5f, 0.5f}, 4);
        return sr;
    }
    std::vector<uint64_t> Textures() const {
        std::vector<uint64_t> ids;
        for (const auto& c : r->calls())
            ids.push_back(c.textureId);
        return ids;
    }
};

// Hands the frame through one material.
class ThroughMaterial : public CameraEffect {
public:
    std::shared_ptr<Material> material;
    void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
        Graphics::Blit(source, destination, *material);
    }
};

}  // namespace

TEST(CameraPasses, ABlurPassAddsItsTapsOverTheClearColourAtTheSourcesSize) {
    View v;
    v.camera->backgroundColor = Color::black();
    v.Sprite("Dot", {0, 0, 0}, Solid({255, 255, 255, 255}));
    auto& pass = v.camera->gameObject().AddComponent<ThroughMaterial>();
    pass.material = std::make_shared<Material>("Hidden/Blur");
    pass.material->SetFloat("_Size", 2.4f);
    v.h.Step();
    const auto& calls = v.r->calls();
    // The sprite into the camera's frame, then the taps onto the output.
    ASSERT_EQ(calls.size(), 1u + Graphics::kBlurTaps);
    EXPECT_EQ(v.r->clearCount(), 2) << "the camera's frame, then the output to black";
    EXPECT_EQ(v.r->lastClearColor(), Color::black());
    std::set<std::pair<float, float>> shifts;
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].blend, BlendMode::Additive);
        EXPECT_EQ(calls[i].targetId, 0u);
        EXPECT_FLOAT_EQ(calls[i].vertices[0].color.r, 1.0f / Graphics::kBlurTaps);
        // Each tap is the drawn part of the frame, moved by (±2, ±2) pixels.
        const Vec2 moved = calls[i].vertices[0].position;
        const Vec2 uv = calls[i].vertices[0].uv;
        shifts.insert({moved.x - uv.x * 400, moved.y - uv.y * 200});
    }
    EXPECT_EQ(shifts, (std::set<std::pair<float, float>>{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}));
}

TEST(CameraPasses, AnAddedPictureDrawsOnlyWhereSomethingWasDrawnIntoIt) {
    View v;
    v.camera->backgroundColor = Color::black();
    // A small dot far right: the rest of the frame is black and adds nothing.
    v.Sprite("Dot", {6, 0, 0}, Solid({255, 128, 0, 255}));
    auto& pass = v.camera->gameObject().AddComponent<ThroughMaterial>();
    pass.material = std::make_shared<Material>("Hidden/GlowAdditive");
    v.h.Step();
    const auto& add = v.r->calls().back();
    ASSERT_EQ(add.blend, BlendMode::Additive);
    ASSERT_EQ(add.vertices.size(), 4u);
    const float width = add.vertices[1].position.x - add.vertices[0].position.x;
    EXPECT_LT(width, 40) << "the dot's part of the frame, not all 400 pixels";
    EXPECT_GT(add.vertices[0].position.x, 280);

    // A frame cleared to an opaque colour adds that colour everywhere: all of it is drawn.
    v.camera->backgroundColor = Color(0.2f, 0, 0, 1);
    v.h.Step();
    const auto& whole = v.r->calls().back();
    EXPECT_EQ(whole.vertices[1].position.x - whole.vertices[0].position.x, 400);
}

TEST(CameraPasses, ABlendTextureIsAddedIntensityTimesOverTheFrame) {
    View v;
    v.camera->backgroundColor = Color::black();
    v.Sprite("Dot", {0, 0, 0}, Solid({255, 255, 255, 255}));
    class Glowish : public CameraEffect {
    public:
        Material add{"Hidden/GlowAdditive"};
        void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
            RenderTexture* small = Graphics::GetTemporary(100, 50);
            Graphics::Blit(source, small);
            add.SetTexture("_BlendTex", small);
            add.SetFloat("_Intensity", 1.5f);
            Graphics::Blit(source, destination, add);
            add.SetTexture("_BlendTex", static_cast<const RenderTexture*>(nullptr));
            Graphics::ReleaseTemporary(small);
        }
    };
    v.camera->gameObject().AddComponent<Glowish>();
    v.h.Step();
    const auto& calls = v.r->calls();
    // Sprite, reduced copy, the frame added, the reduced copy added at 1 then at 0.5.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2].blend, BlendMode::Additive);
    EXPECT_EQ(calls[3].textureId, calls[4].textureId);
    EXPECT_FLOAT_EQ(calls[3].vertices[0].color.r, 1.0f);
    EXPECT_FLOAT_EQ(calls[4].vertices[0].color.r, 0.5f);
    EXPECT_EQ(calls[4].targetId, 0u);
}

TEST(CameraPasses, ACameraDrawsOnlyTheLayersOfItsCullingMask) {
    View v;
    auto plain = Solid({10, 10, 10, 255});
    auto glowing = Solid({250, 200, 0, 255});
    v.Sprite("Wall", {0, 0, 1}, plain, 0);
    v.Sprite("Lamp", {1, 0, 0}, glowing, 4);
    v.camera->cullingMask.bits = ~(1u << 4);
    GameObject& second = v.h.Create("GlowCam");
    second.transform().setPosition({0, 0, -10});
    auto& glowCam = second.AddComponent<Camera>();
    glowCam.depth = 1;
    glowCam.cullingMask.bits = 1u << 4;
    v.h.Step();
    EXPECT_EQ(v.Textures(), (std::vector<uint64_t>{plain->id(), glowing->id()}));

    // Read from a scene file by layer name.
    ASSERT_TRUE(v.h.LoadSceneJson(
        R"({"scene": "Masks", "settings": {"layers": ["Default", "Stage", "Glow"]},
        "objects": [{"name": "Cam", "components": [{"type": "Camera", "cullingMask": ["Glow", 1]}]},
                    {"name": "All", "components": [{"type": "Camera", "cullingMask": "everything"}]}]})"));
    EXPECT_EQ(v.h.scene().Find("Cam")->GetComponent<Camera>()->cullingMask.bits, 0b110u);
    EXPECT_TRUE(v.h.scene().Find("All")->GetComponent<Camera>()->cullingMask.Contains(15));
    std::string error;
    EXPECT_FALSE(v.h.LoadSceneJson(R"({"scene": "Bad", "settings": {"layers": ["Default"]},
        "objects": [{"name": "Cam", "components": [{"type": "Camera", "cullingMask": ["Glow"]}]}]})",
                                   &error));
    EXPECT_NE(error.find("/objects/0/components/0/cullingMask/0: unknown layer \"Glow\""),
              std::string::npos)
        << error;
}

TEST(CameraPasses, AReplacementShaderPicksEachObjectsPassByItsRenderTypeUntilReset) {
    View v;
    auto opaqueTex = Solid({200, 10, 10, 255});
    auto clearTex = Solid({10, 200, 10, 255});
    SpriteRenderer& opaque = v.Sprite("Box", {0, 0, 0}, opaqueTex);
    opaque.sharedMaterial = std::make_shared<Material>("Test/Opaque");
    SpriteRenderer& glass = v.Sprite("Glass", {1, 0, 0}, clearTex);
    glass.sharedMaterial = std::make_shared<Material>("Test/Transparent");
    v.Sprite("Plain", {-1, 0, 0}, clearTex);  // no material: "Sprites/Default", no tags here

    auto black = Shader::Find("Test/BlackCamera");
    ASSERT_NE(black, nullptr);
    v.camera->SetReplacementShader(black, "RenderType");
    v.h.Step();
    // Only the opaque box has a matching sub-shader: a black silhouette of it.
    ASSERT_EQ(v.r->calls().size(), 1u);
    EXPECT_NE(v.r->calls()[0].textureId, opaqueTex->id());
    EXPECT_EQ(v.r->calls()[0].vertices[0].color, Color(0, 0, 0, 1));

    // Without a tag every object takes the first sub-shader; additive, in a global colour.
    Shader::SetGlobalColor("_OverDrawColor", {0.1f, 0.2f, 0.3f, 1});
    v.camera->SetReplacementShader(Shader::Find("Test/Overdraw"), "");
    v.h.Step();
    // A silhouette of each: the glass and the plain sprite share their picture, so they share
    // one bake and go in one batched draw.
    ASSERT_EQ(v.r->calls().size(), 2u);
    EXPECT_EQ(v.r->calls()[1].vertices.size(), 2 * v.r->calls()[0].vertices.size());
    for (const auto& c : v.r->calls()) {
        EXPECT_EQ(c.blend, BlendMode::Additive);
        EXPECT_EQ(c.vertices[0].color, Color(0.1f, 0.2f, 0.3f, 1));
    }

    v.camera->SetReplacementShader(nullptr, "RenderType");  // changes nothing
    v.h.Step();
    EXPECT_EQ(v.r->calls().size(), 2u);
    EXPECT_EQ(v.r->calls()[0].blend, BlendMode::Additive);

    // Each object's own look again, at once: the glass and the plain sprite share a texture.
    v.camera->ResetReplacementShader();
    v.h.Step();
    EXPECT_EQ(v.Textures(), (std::vector<uint64_t>{opaqueTex->id(), clearTex->id()}));
    // An opaque shader copies instead of blending.
    EXPECT_EQ(v.r->calls()[0].blend, BlendMode::None);
    EXPECT_EQ(v.r->calls()[1].blend, BlendMode::Alpha);
    for (const auto& c : v.r->calls())
        EXPECT_EQ(c.vertices[0].color, Color::white());
}

TEST(CameraPasses, ABrokenShaderFileIsReportedWithItsPath) {
    TestHarness h(RenderData());
    std::string error;
    EXPECT_EQ(Shader::Find("Test/Broken", &error), nullptr);
    EXPECT_NE(error.find("Broken.json: /subShaders/0/pass/shader"), std::string::npos) << error;
    // A name without a file is a shader without tags.
    auto bare = Shader::Find("Test/NoSuchFile");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->Tag("RenderType"), "");
}

TEST(RenderTextureContent, DrawnPartsMergeAndScaleOutwards) {
    RenderTexture t(100, 100);
    t.AddDrawn({0, 0, 10, 10});
    EXPECT_TRUE(t.content().drawn.empty()) << "unknown content stays unknown";
    EXPECT_EQ(t.Regions(50, 50), (std::vector<PixelRect>{{0, 0, 50, 50}}));
    t.ClearContent(Color::black());
    EXPECT_TRUE(t.Regions(100, 100).empty());
    t.AddDrawn({10, 10, 20, 20});
    t.AddDrawn({20, 12, 30, 18});   // touches the first: one rectangle
    t.AddDrawn({80, 80, 120, 90});  // clipped to the picture
    ASSERT_EQ(t.content().drawn.size(), 2u);
    EXPECT_EQ(t.content().drawn[0], (PixelRect{10, 10, 30, 20}));
    EXPECT_EQ(t.content().drawn[1], (PixelRect{80, 80, 100, 90}));
    // A quarter-size copy: outwards, and a pixel more for filtering.
    EXPECT_EQ(t.Regions(25, 25)[0], (PixelRect{1, 1, 9, 6}));
    for (int i = 0; i < 20; ++i)
        t.AddDrawn({i * 5, 40, i * 5 + 2, 42});
    EXPECT_LE(t.content().drawn.size(), RenderTexture::kMaxDrawnRects);
}

// The blur's taps on the software renderer: a white dot spreads into a soft square.
TEST(CameraPasses, ABlurPassSoftensADotOnTheSoftwareRenderer) {
    TestHarness h;
    std::string error;
    auto offscreen = SdlRenderer::CreateOffscreen(64, 64, &error);
    ASSERT_TRUE(offscreen) << error;
    RenderSystem& render = InstallRendering(h.engine(), std::move(offscreen));
    GameObject& cam = h.Create("Cam");
    cam.transform().setPosition({0, 0, -10});
    auto& camera = cam.AddComponent<Camera>();
    camera.backgroundColor = Color::black();
    GameObject& dot = h.Create("Dot");
    auto& sr = dot.AddComponent<SpriteRenderer>();
    // About 11 pixels across at this distance.
    sr.sprite = Sprite::Create(Solid({255, 255, 255, 255}), {0, 0, 4, 4}, {0.5f, 0.5f}, 2);
    auto& pass = cam.AddComponent<ThroughMaterial>();
    pass.material = std::make_shared<Material>("Hidden/Blur");
    pass.material->SetFloat("_Size", 3);
    render.CaptureNextFrame();
    h.Step();
    ASSERT_TRUE(render.hasCapture());
    const auto red = [&](int x, int y) { return render.capturedPixels()[(y * 64 + x) * 4]; };
    EXPECT_GT(red(32, 32), 200) << "the middle, where every tap lands";
    EXPECT_GT(red(32 + 5, 32 + 5), 30) << "spread past the dot's edge";
    EXPECT_LT(red(32 + 5, 32 + 5), 160);
    EXPECT_EQ(red(2, 2), 0);
}
