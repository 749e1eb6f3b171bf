/*
 * Checks how MeshRenderer draws a texture that is scrolled or repeated by its material's offset
 * and scale. Each case renders one frame through a NullRenderer, then compares the quad count, the
 * first quad's texture coordinates and the place where that quad ends on screen.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

TEST(MeshRenderer, ScrollingOffsetRepeatsWithOneQuadPerRepeat) {
    struct Case {
        Vec2 offset, scale;
        int quads;
        float firstULeft, firstURight, firstSplitAt;  // split position across the quad, 0..1
    };
    // An offset of 0.25 runs u from 0.25 to 1.25; the cut at u = 1 lies 0.75 of the way across,
    // which gives two quads. An offset of -0.5 wraps to 0.5. Offsets on both axes cut both ways,
    // so the last case has 2 * 2 = 4 quads.
    const Case cases[] = {
        {{0, 0}, {1, 1}, 1, 0, 1, 1},
        {{0.25f, 0}, {1, 1}, 2, 0.25f, 1, 0.75f},
        {{2.25f, 0}, {1, 1}, 2, 0.25f, 1, 0.75f},  // whole turns change nothing
        {{-0.5f, 0}, {1, 1}, 2, 0.5f, 1, 0.5f},
        {{0, 0}, {3, 1}, 3, 0, 1, 1.0f / 3},
        {{0.5f, 0.5f}, {1, 1}, 4, 0.5f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case keeps the single draw call below free of earlier
        // backgrounds.
        TestHarness h;
        auto null = std::make_unique<NullRenderer>();
        NullRenderer& r = *null;
        InstallRendering(h.engine(), std::move(null));
        GameObject& cam = h.Create("Cam");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 0, -10});
        cam.AddComponent<Camera>();
        auto& mr = h.Create("Background").AddComponent<MeshRenderer>();
        mr.size = {4, 2};
        mr.material().setMainTexture(std::make_shared<Texture2D>(8, 8));
        mr.material().setMainTextureOffset(c.offset);
        mr.material().SetTextureScale("_MainTex", c.scale);
        h.Step();
        EXPECT_EQ(mr.QuadCount(), c.quads);
        ASSERT_EQ(r.calls().size(), 1u);
        // The quads of all repeats share one draw call, with four vertices each.
        ASSERT_EQ(r.calls()[0].vertices.size(), static_cast<size_t>(4 * c.quads));
        const auto& v = r.calls()[0].vertices;
        EXPECT_NEAR(v[0].uv.x, c.firstULeft, 1e-5) << c.offset.x << " " << c.scale.x;
        EXPECT_NEAR(v[1].uv.x, c.firstURight, 1e-5) << c.offset.x << " " << c.scale.x;
        // Where the first quad ends across the 4-unit quad, in pixels from its left edge.
        const float pixelsPerUnit = 360.0f / std::tan(30 * kDeg2Rad) / 10.0f;
        // The scale is about 62.35 pixels a unit, so a split at 0.75 of the 4 units lies about 187
        // pixels from the left edge.
        EXPECT_NEAR(v[1].position.x - v[0].position.x, c.firstSplitAt * 4 * pixelsPerUnit, 1e-2);
    }
}
