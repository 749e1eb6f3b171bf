// Cameras skip what is out of view before projecting it, and a tiled sprite walks only the
// tiles on screen: what is drawn must stay exactly what a walk of every tile would draw.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "engine/render/Camera.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/Drawable.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// A drawable that says where it is and counts the times it was asked to draw.
struct CountingDrawable : public Drawable {
    Bounds box;
    bool culls = true;
    int draws = 0;
    Bounds bounds() const override { return box; }
    bool cullsByBounds() const override { return culls; }
    void Draw(DrawBatcher&) override { ++draws; }
};

struct Rig {
    TestHarness h;
    NullRenderer* null = nullptr;
    Camera* camera = nullptr;
    Rig() {
        auto r = std::make_unique<NullRenderer>();
        null = r.get();
        InstallRendering(h.engine(), std::move(r));
        GameObject& cam = h.Create("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 0, -10});
        camera = &cam.AddComponent<Camera>();
    }
};

// A 60-degree camera at z = -10 on a 1280 × 720 screen sees the plane z = 0 out to
// ±10 tan 30° × 16 / 9 ≈ ±10.26 across and ±5.77 up.
constexpr float kHalfWidth = 10.26f, kHalfHeight = 5.77f;

}  // namespace

TEST(Culling, BoundsOutOfViewAreSkippedAndAnyOverlapIsDrawn) {
    struct Case {
        const char* what;
        Bounds box;
        bool drawn;
    };
    const Case cases[] = {
        {"in the middle", {{0, 0, 0}, {0.5f, 0.5f, 0}}, true},
        {"right of the view", {{kHalfWidth + 1, 0, 0}, {0.5f, 0.5f, 0}}, false},
        {"left of the view", {{-kHalfWidth - 1, 0, 0}, {0.5f, 0.5f, 0}}, false},
        {"above the view", {{0, kHalfHeight + 1, 0}, {0.5f, 0.5f, 0}}, false},
        {"below the view", {{0, -kHalfHeight - 1, 0}, {0.5f, 0.5f, 0}}, false},
        {"centre out of view, edge in it", {{kHalfWidth + 0.4f, 0, 0}, {0.5f, 0.5f, 0}}, true},
        {"corner just in view",
         {{kHalfWidth + 0.45f, kHalfHeight + 0.45f, 0}, {0.5f, 0.5f, 0}},
         true},
        {"larger than the view", {{0, 0, 0}, {100, 100, 0}}, true},
        {"behind the camera", {{0, 0, -20}, {1, 1, 1}}, false},
        {"past the far plane", {{0, 0, 2000}, {1, 1, 1}}, false},
        {"across the near plane", {{30, 0, -10}, {0.5f, 0.5f, 5}}, true},
        // Far away, a box beside the near view is in the wider far view.
        {"deep and wide", {{40, 0, 80}, {1, 1, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        auto& d = rig.h.Create("Thing").AddComponent<CountingDrawable>();
        d.box = c.box;
        rig.h.Step();
        EXPECT_EQ(d.draws, c.drawn ? 1 : 0);
        // One that cannot promise its bounds is always asked.
        d.culls = false;
        rig.h.Step();
        EXPECT_EQ(d.draws, c.drawn ? 2 : 1);
    }
}

TEST(Culling, ATurnedCameraCullsByWhatItSees) {
    Rig rig;
    // Turned a quarter to the left about y, it looks along -x.
    rig.camera->transform().setRotation(Quat::Euler(0, -90, 0));
    auto& ahead = rig.h.Create("Ahead").AddComponent<CountingDrawable>();
    ahead.box = {{-20, 0, -10}, {0.5f, 0.5f, 0.5f}};
    // One behind it, one far beside its view.
    auto& behind = rig.h.Create("Behind").AddComponent<CountingDrawable>();
    behind.box = {{20, 0, -10}, {0.5f, 0.5f, 0.5f}};
    auto& beside = rig.h.Create("Beside").AddComponent<CountingDrawable>();
    beside.box = {{-20, 0, 40}, {0.5f, 0.5f, 0.5f}};
    rig.h.Step();
    EXPECT_EQ(ahead.draws, 1);
    EXPECT_EQ(behind.draws, 0);
    EXPECT_EQ(beside.draws, 0);
}

namespace {

// A tile as drawn: its first corner in hundredths of a pixel and its far texture corner in
// thousandths.
using Tile = std::tuple<long, long, long, long>;

Tile TileOf(const std::array<RenderVertex, 4>& v) {
    return {std::lround(v[0].position.x * 100), std::lround(v[0].position.y * 100),
            std::lround(v[2].uv.x * 1000), std::lround(v[2].uv.y * 1000)};
}

std::multiset<Tile> DrawnTiles(const NullRenderer& r) {
    std::multiset<Tile> out;
    for (const auto& call : r.calls())
        for (size_t q = 0; q + 3 < call.vertices.size(); q += 4)
            out.insert(TileOf({call.vertices[q], call.vertices[q + 1], call.vertices[q + 2],
                               call.vertices[q + 3]}));
    return out;
}

// The tiles a tiled sprite must draw, found the slow way: every tile of the area projected and
// kept when its picture meets the screen, as the batch decides.
std::multiset<Tile> TilesOnScreen(const Camera& camera, const SpriteRenderer& sr) {
    std::multiset<Tile> out;
    const Vec2 tile = sr.sprite->size(), area = sr.drawSize();
    const Vec2 pivot = sr.sprite->pivot();
    const float fx = sr.flipX ? -1.0f : 1.0f, fy = sr.flipY ? -1.0f : 1.0f;
    const Transform& t = sr.transform();
    const float screenW = static_cast<float>(camera.pixelWidth());
    const float screenH = static_cast<float>(camera.pixelHeight());
    const long nx = std::lround(std::ceil(area.x / tile.x - 1e-3f));
    const long ny = std::lround(std::ceil(area.y / tile.y - 1e-3f));
    const float left = -pivot.x * area.x, bottom = -pivot.y * area.y;
    for (long iy = 0; iy < ny; ++iy)
        for (long ix = 0; ix < nx; ++ix) {
            const float x0 = left + static_cast<float>(ix) * tile.x;
            const float y0 = bottom + static_cast<float>(iy) * tile.y;
            const float w = std::min(tile.x, left + area.x - x0);
            const float h = std::min(tile.y, bottom + area.y - y0);
            const Vec2 local[4] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
            std::array<RenderVertex, 4> v;
            float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
            bool inFront = true;
            for (size_t k = 0; k < 4; ++k) {
                const Vec3 s = camera.WorldToScreenPoint(
                    t.TransformPoint({fx * local[k].x, fy * local[k].y, 0}));
                inFront = inFront && s.z >= camera.nearClipPlane && s.z <= camera.farClipPlane;
                v[k].position = {s.x, screenH - s.y};
                minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
                minY = std::min(minY, screenH - s.y), maxY = std::max(maxY, screenH - s.y);
            }
            const Sprite& sp = *sr.sprite;
            v[2].uv = {sp.uLeft() + (sp.uRight() - sp.uLeft()) * w / tile.x,
                       sp.vBottom() + (sp.vTop() - sp.vBottom()) * h / tile.y};
            if (!inFront || maxX < 0 || maxY < 0 || minX > screenW || minY > screenH) continue;
            out.insert(TileOf(v));
        }
    return out;
}

}  // namespace

TEST(Culling, ATiledSpriteDrawsExactlyItsTilesOnScreen) {
    struct Case {
        const char* what;
        Vec2 size;        // of the tiled area, in one-unit tiles
        Vec3 position;    // of the sprite
        Vec3 rotation;    // of the sprite, Euler degrees
        Vec3 scale;       // of the sprite
        Vec3 cameraAt;    // of the camera
        Vec3 cameraTurn;  // of the camera, Euler degrees
        bool flipX = false, flipY = false;
    };
    const Case cases[] = {
        {"a long strip, camera at its start",
         {400, 1.5f},
         {-10, -1, 0},
         {},
         {1, 1, 1},
         {0, 0, -10},
         {}},
        // Past the most tiles a row may have, the part in view is still drawn.
        {"a long strip, camera far along it",
         {1500.5f, 1.5f},
         {-10, -1, 0},
         {},
         {1, 1, 1},
         {1200, 0, -10},
         {}},
        {"a wall behind", {90, 80}, {-45, -40, 22}, {}, {1, 1, 1}, {3.3f, 0.7f, -10}, {}},
        {"turned about z", {60, 40}, {-5, -3, 0}, {0, 0, 30}, {1, 1, 1}, {0, 0, -10}, {}},
        {"tilted away", {60, 40}, {-30, -20, 2}, {50, 20, 0}, {1, 1, 1}, {0, 0, -10}, {}},
        {"mirrored and scaled",
         {60, 30},
         {4, 1, 0},
         {},
         {-0.7f, 1.3f, 1},
         {0, 0, -10},
         {},
         true,
         true},
        {"a camera looking down on it",
         {80, 80},
         {-40, -40, 0},
         {},
         {1, 1, 1},
         {0, 15, -10},
         {40, 10, 0}},
        {"a floor running to the horizon",
         {80, 400},
         {-40, -3, 0},
         {90, 0, 0},
         {1, 1, 1},
         {0, 0, -10},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.camera->transform().setPosition(c.cameraAt);
        rig.camera->transform().setRotation(
            Quat::Euler(c.cameraTurn.x, c.cameraTurn.y, c.cameraTurn.z));
        GameObject& go = rig.h.Create("Strip");
        go.transform().setPosition(c.position);
        go.transform().setRotation(Quat::Euler(c.rotation.x, c.rotation.y, c.rotation.z));
        go.transform().setLocalScale(c.scale);
        auto& sr = go.AddComponent<SpriteRenderer>();
        sr.sprite = Sprite::Create(std::make_shared<Texture2D>(100, 100), {0, 0, 100, 100}, {0, 0});
        sr.drawMode = SpriteDrawMode::Tiled;
        sr.size = c.size;
        sr.flipX = c.flipX;
        sr.flipY = c.flipY;
        rig.h.Step();
        const auto expected = TilesOnScreen(*rig.camera, sr);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(DrawnTiles(*rig.null), expected);
    }
}

TEST(Culling, AStripCostsWhatIsOnScreenNotItsLength) {
    // The quads submitted grow with the view, not with a floor grown along a run.
    size_t quads[2] = {};
    const float lengths[2] = {100, 100000};
    for (int i = 0; i < 2; ++i) {
        Rig rig;
        rig.camera->transform().setPosition({lengths[i] - 50, 0, -10});
        GameObject& go = rig.h.Create("Floor");
        go.transform().setPosition({-10, -1, 0});
        auto& sr = go.AddComponent<SpriteRenderer>();
        sr.sprite = Sprite::Create(std::make_shared<Texture2D>(128, 64), {0, 0, 128, 64}, {0, 1});
        sr.drawMode = SpriteDrawMode::Tiled;
        sr.size = {lengths[i], 0.64f};
        rig.h.Step();
        quads[i] = rig.h.engine().GetSystem<RenderSystem>()->lastFrameQuads();
    }
    EXPECT_GT(quads[0], 0u);
    EXPECT_EQ(quads[1], quads[0]);
}
