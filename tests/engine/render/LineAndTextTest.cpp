/*
 * Steps whole frames through a NullRenderer and inspects the recorded draw calls to check the
 * geometry of lines and the texture reuse of text labels.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/TextMesh.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {
// The reference is taken before ownership moves to the engine, so it stays usable only as long as
// the harness does.
NullRenderer& MakeScene(TestHarness& h) {
    auto null = std::make_unique<NullRenderer>();
    NullRenderer& r = *null;
    InstallRendering(h.engine(), std::move(null));
    GameObject& cam = h.Create("Cam");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.AddComponent<Camera>();
    return r;
}
}  // namespace

TEST(LineRenderer, OneFlatQuadPerSegmentWithWorldWidth) {
    TestHarness h;
    NullRenderer& r = MakeScene(h);
    auto& line = h.Create("Trajectory").AddComponent<LineRenderer>();
    // The count comes first because positions outside it are dropped. Point 0 is never set and
    // stays at the origin.
    line.setPositionCount(3);
    line.SetPosition(1, {1, 0, 0});
    line.SetPosition(2, {2, 1, 0});
    line.SetPosition(3, {9, 9, 9});  // out of range: ignored
    EXPECT_EQ(line.GetPosition(2), Vec3(2, 1, 0));
    line.startWidth = line.endWidth = 0.2f;
    line.startColor = {1, 0, 0, 1};
    line.endColor = {0, 0, 1, 1};
    h.Step();
    ASSERT_EQ(r.calls().size(), 1u);
    EXPECT_EQ(r.calls()[0].textureId, 0u);
    // Three points make two segments, each a quad of two triangles.
    EXPECT_EQ(r.calls()[0].triangles(), 4u);
    // The first segment runs along x: its quad is 0.2 units tall on screen.
    const float pixelsPerUnit = 360.0f / std::tan(30 * kDeg2Rad) / 10.0f;
    const auto& v = r.calls()[0].vertices;
    // Half the 720-pixel height covers 10 · tan 30° units, about 62.4 pixels per unit, so the quad
    // is about 12.5 pixels tall.
    EXPECT_NEAR(std::fabs(v[3].position.y - v[0].position.y), 0.2f * pixelsPerUnit, 1e-2);
    EXPECT_EQ(v[0].color, Color(1, 0, 0, 1));
    const Bounds b = line.bounds();
    EXPECT_NEAR(b.center.x, 1, 1e-5);
    // The points span x from 0 to 2, and half the width, 0.1, is added at both ends: -0.1 to 2.1.
    EXPECT_NEAR(b.extents.x, 1.1f, 1e-5);
}

TEST(TextMesh, RendersTheTextAsOneQuadOfItsLineHeight) {
    TestHarness h;
    NullRenderer& r = MakeScene(h);
    auto& label = h.Create("Label").AddComponent<TextMesh>();
    label.text = "Brambury";
    label.lineHeight = 1;
    const Vec2 size = label.textSize();
    EXPECT_GT(size.x, 3 * size.y) << "eight letters are wider than three lines are tall";
    EXPECT_NEAR(size.y, 1, 0.35);
    h.Step();
    ASSERT_EQ(r.calls().size(), 1u);
    EXPECT_EQ(r.calls()[0].triangles(), 2u);
    const uint64_t first = r.calls()[0].textureId;
    h.Step();
    // calls() holds the latest frame, so index 0 is this step's label and not the earlier one.
    EXPECT_EQ(r.calls()[0].textureId, first) << "unchanged text is not rasterised again";
    label.text = "Cat";
    h.Step();
    EXPECT_NE(r.calls()[0].textureId, first);
}
