#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

struct Fixture {
    TestHarness h;
    NullRenderer* null = nullptr;
    Fixture() {
        auto r = std::make_unique<NullRenderer>();
        null = r.get();
        InstallRendering(h.engine(), std::move(r));
    }
    Camera& AddCamera() {
        GameObject& cam = h.Create("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 0, -10});
        return cam.AddComponent<Camera>();
    }
    // A 100 × 100 pixel texture: one world unit square.
    SpriteRenderer& AddSprite(const std::string& name, Vec3 position) {
        GameObject& go = h.Create(name);
        go.transform().setPosition(position);
        auto& sr = go.AddComponent<SpriteRenderer>();
        sr.sprite = Sprite::Create(std::make_shared<Texture2D>(100, 100), {0, 0, 100, 100});
        return sr;
    }
};

// Fixture scenes sit beside these tests, in render/data.
std::string DataFile(const std::string& name) {
    return (std::filesystem::path(BRAMBURY_TEST_DATA_DIR).parent_path() / "render" / "data" / name)
        .string();
}

uint64_t TextureOf(Scene& scene, const std::string& name) {
    return scene.Find(name)->GetComponent<SpriteRenderer>()->sprite->texture()->id();
}

}  // namespace

TEST(SpriteRenderer, DrawsBackToFrontByDepthThenOrderInLayer) {
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.h.LoadSceneFile(DataFile("sorting.json"), &error)) << error;
    f.h.Step();
    Scene& s = f.h.scene();
    const std::vector<uint64_t> expected = {TextureOf(s, "Far"), TextureOf(s, "MidLow"),
                                            TextureOf(s, "MidHigh"), TextureOf(s, "Near")};
    std::vector<uint64_t> drawn;
    for (const auto& call : f.null->calls())
        drawn.push_back(call.textureId);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(f.null->clearCount(), 1);

    // Moving the far one in front changes the order the next frame.
    s.Find("Far")->transform().setPosition({0, 0, -2});
    f.h.Step();
    ASSERT_EQ(f.null->calls().size(), 4u);
    EXPECT_EQ(f.null->calls().back().textureId, TextureOf(s, "Far"));
}

TEST(SpriteRenderer, TiledSpriteMakesOneQuadPerTile) {
    struct Case {
        Vec2 size;
        int quads;
        float lastTileRightU;  // a cut tile shows the left part of the sprite
    };
    const Case cases[] = {{{5, 1}, 5, 1.0f}, {{2.5f, 2}, 6, 0.5f}, {{0.25f, 1}, 1, 0.25f}};
    for (const Case& c : cases) {
        Fixture f;
        f.AddCamera();
        SpriteRenderer& sr = f.AddSprite("Strip", {0, 0, 0});
        sr.drawMode = SpriteDrawMode::Tiled;
        sr.size = c.size;
        f.h.Step();
        EXPECT_EQ(sr.QuadCount(), c.quads);
        EXPECT_EQ(f.h.engine().GetSystem<RenderSystem>()->lastFrameQuads(),
                  static_cast<size_t>(c.quads));
        ASSERT_EQ(f.null->drawCallCount(), 1u) << "one texture, one batch";
        EXPECT_EQ(f.null->triangleCount(), static_cast<size_t>(2 * c.quads));
        const auto& call = f.null->calls()[0];
        // Tiles run left to right along the bottom row first; the last one of that row:
        const int perRow = static_cast<int>(std::ceil(c.size.x - 1e-3f));
        const RenderVertex& bottomRight = call.vertices[static_cast<size_t>(perRow - 1) * 4 + 1];
        EXPECT_NEAR(bottomRight.uv.x, c.lastTileRightU, 1e-5);
        // The strip is centred: its right edge sits size.x / 2 units right of the centre,
        // 62.35 pixels a unit at 10 units from a 60-degree camera on a 720-pixel screen.
        const float pixelsPerUnit = 360.0f / std::tan(30 * kDeg2Rad) / 10.0f;
        EXPECT_NEAR(bottomRight.position.x, 640 + c.size.x / 2 * pixelsPerUnit, 1e-2);
    }
}

TEST(SpriteRenderer, SimpleSpriteQuadFollowsPivotScaleAndMirroring) {
    Fixture f;
    f.AddCamera();
    SpriteRenderer& sr = f.AddSprite("S", {0, 0, 0});
    const float ppu = 360.0f / std::tan(30 * kDeg2Rad) / 10.0f;
    f.h.Step();
    ASSERT_EQ(f.null->calls().size(), 1u);
    const auto& v = f.null->calls()[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0].position.x, 640 - 0.5f * ppu, 1e-2);  // bottom-left corner
    EXPECT_NEAR(v[0].position.y, 360 + 0.5f * ppu, 1e-2);  // SDL's y runs down
    EXPECT_NEAR(v[2].position.x, 640 + 0.5f * ppu, 1e-2);

    // A negative x scale mirrors: the bottom-left corner (u = 0) is drawn on the right.
    sr.transform().setLocalScale({-1, 1, 1});
    f.h.Step();
    const auto& m = f.null->calls()[0].vertices;
    EXPECT_NEAR(m[0].uv.x, 0, 1e-6);
    EXPECT_GT(m[0].position.x, m[1].position.x);

    // Transparent draws nothing; half transparent reaches the vertices.
    sr.color = Color(1, 1, 1, 0);
    f.h.Step();
    EXPECT_EQ(f.null->drawCallCount(), 0u);
    sr.color = Color(1, 0.5f, 1, 0.5f);
    f.h.Step();
    ASSERT_EQ(f.null->calls().size(), 1u);
    EXPECT_FLOAT_EQ(f.null->calls()[0].vertices[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(f.null->calls()[0].vertices[0].color.g, 0.5f);
}

TEST(SpriteRenderer, SpriteFromSceneFileWithRectPpuPivotAndWorldBounds) {
    Fixture f;
    std::string error;
    ASSERT_TRUE(f.h.LoadSceneFile(DataFile("sprite_fields.json"), &error)) << error;
    auto* sr = f.h.scene().Find("Cut")->GetComponent<SpriteRenderer>();
    ASSERT_NE(sr, nullptr);
    ASSERT_TRUE(sr->sprite);
    EXPECT_EQ(sr->sprite->rect(), Rect(0, 0, 130, 70));
    EXPECT_FLOAT_EQ(sr->sprite->pixelsPerUnit(), 50);
    EXPECT_NEAR(sr->sprite->size().x, 2.6f, 1e-5);
    EXPECT_EQ(sr->drawMode, SpriteDrawMode::Tiled);
    EXPECT_EQ(sr->QuadCount(), 2);
    EXPECT_FLOAT_EQ(sr->color.a, 0.5f);
    // Pivot at the bottom middle, at (3, 1), scale 2: 10.4 × 2.8 units standing on (3, 1).
    const Bounds b = sr->bounds();
    EXPECT_NEAR(b.center.x, 3, 1e-4);
    EXPECT_NEAR(b.center.y, 1 + 1.4f, 1e-4);
    EXPECT_NEAR(b.extents.x, 5.2f, 1e-4);
    EXPECT_NEAR(b.extents.y, 1.4f, 1e-4);
}

TEST(SpriteRenderer, BadSpriteValuesFailTheLoadWithTheirPath) {
    struct Case {
        const char* sprite;
        const char* expected;
    };
    const Case cases[] = {
        {R"("art/room/no_such_thing")", "no texture \"art/room/no_such_thing\""},
        {R"({"texture": "art/room/sofa", "ppu": 0})", "/ppu: pixels per unit must be above 0"},
        {R"({"texture": "art/room/sofa", "size": 3})", "unknown sprite key \"size\""},
        {R"(42)", "expected a sprite path or object"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string scene =
            std::string(
                R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "SpriteRenderer",
            "sprite": )") +
            c.sprite + "}]}]}";
        std::string error;
        EXPECT_FALSE(f.h.LoadSceneJson(scene, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find("/objects/0/components/0/sprite"), std::string::npos) << error;
    }
}

TEST(SpriteRenderer, FlipMirrorsAboutThePivotAndSimpleModeIgnoresSize) {
    Fixture f;
    f.AddCamera();
    SpriteRenderer& sr = f.AddSprite("S", {2, 0, 0});
    // Pivot on the left edge: the sprite stands to the right of its position...
    sr.sprite = Sprite::Create(sr.sprite->texture(), {0, 0, 100, 100}, {0, 0.5f});
    sr.size = {5, 5};  // ignored in simple mode
    EXPECT_EQ(sr.drawSize(), Vec2(1, 1));
    EXPECT_NEAR(sr.bounds().center.x, 2.5f, 1e-5);
    // ...and flipped, to the left of it, mirrored: u = 0 is now the right-hand corner.
    sr.flipX = true;
    EXPECT_NEAR(sr.bounds().center.x, 1.5f, 1e-5);
    EXPECT_NEAR(sr.bounds().extents.x, 0.5f, 1e-5);
    f.h.Step();
    const auto& v = f.null->calls().at(0).vertices;
    EXPECT_NEAR(v[0].uv.x, 0, 1e-6);
    EXPECT_GT(v[0].position.x, v[1].position.x);
    const float pixelsPerUnit = 360.0f / std::tan(30 * kDeg2Rad) / 10.0f;
    EXPECT_NEAR(v[0].position.x, 640 + 2 * pixelsPerUnit, 1e-2) << "the pivot stays put";
}
