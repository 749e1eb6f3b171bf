/*
 * Covers canvases that stand in the 3D world, where a click has to go through the main camera to
 * reach a button. The tests load world.json and convert known world points to screen points, then
 * compare those with what EventSystem reports or click on them and read counters raised by the
 * button listeners. Expected numbers depend on the layout in that scene, so moving a canvas there
 * means recomputing them here.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"

using namespace engine;
using engine::uitest::UiFixture;

namespace {
// Projects with the camera's pose at the moment of the call, so a point taken before the camera
// moves goes stale afterwards.
Vec2 ScreenOf(Vec3 world) {
    const Vec3 s = Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
}
}  // namespace

TEST(WorldCanvas, ButtonIsHitThroughTheCameraRay) {
    UiFixture f;
    ASSERT_TRUE(f.Load("world.json"));
    int back = 0, behind = 0;
    f.Get<Button>("BtnBack").onClick.AddListener(f.Get<Button>("BtnBack"), [&] { ++back; });
    f.Get<Button>("BtnBehind").onClick.AddListener(f.Get<Button>("BtnBehind"), [&] { ++behind; });
    // The canvas spans 4 × 3 world units around (3, 1, 0); BtnBack is 1 × 0.5 units at its
    // top-left corner, 0.1 in from each edge: its centre is at (1.6, 2.15).
    const Vec2 centre = ScreenOf({1.6f, 2.15f, 0});
    const std::optional<Vec2> resolved = EventSystem::ScreenCentreOf("BtnBack");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_NEAR(resolved->x, centre.x, 0.5f);
    EXPECT_NEAR(resolved->y, centre.y, 0.5f);

    f.Click(centre);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(behind, 0) << "the nearer canvas covers the farther one";

    // Beside the button, the far board behind the canvas is hit.
    f.Click(ScreenOf({4.5f, 0.0f, 0}));
    EXPECT_EQ(back, 1);
    EXPECT_EQ(behind, 1);

    // Off every canvas.
    f.Click({5, 5});
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject());
    EXPECT_EQ(back + behind, 2);
}

TEST(WorldCanvas, CameraTravelMovesWhereTheButtonIs) {
    UiFixture f;
    ASSERT_TRUE(f.Load("world.json"));
    int back = 0;
    f.Get<Button>("BtnBack").onClick.AddListener(f.Get<Button>("BtnBack"), [&] { ++back; });
    const Vec2 before = *EventSystem::ScreenCentreOf("BtnBack");
    GameObject::Find("Main Camera")->transform().setPosition({3, 1, -10});
    const Vec2 after = *EventSystem::ScreenCentreOf("BtnBack");
    const Vec2 expected = ScreenOf({1.6f, 2.15f, 0});
    EXPECT_NEAR(after.x, expected.x, 0.5f);
    EXPECT_NEAR(after.y, expected.y, 0.5f);
    EXPECT_LT(after.x, before.x - 100) << "the canvas moved left on screen";
    f.Click(before);
    EXPECT_EQ(back, 0) << "the old place is off the button now";
    f.Click(after);
    EXPECT_EQ(back, 1);
    // The button at x = 1.6 is now 38.4 units to the side while its plane is only 10 away, so
    // ScreenCentreOf has to return an empty optional instead of an off-screen point.
    GameObject::Find("Main Camera")->transform().setPosition({40, 1, -10});
    EXPECT_FALSE(EventSystem::ScreenCentreOf("BtnBack").has_value()) << "off the screen";
}

TEST(WorldCanvas, CanvasUnitsMapToWorldThroughItsTransform) {
    UiFixture f;
    ASSERT_TRUE(f.Load("world.json"));
    Canvas& c = f.Get<Canvas>("Settings");
    const Rect r = c.rect();
    EXPECT_FLOAT_EQ(r.x, -200);
    EXPECT_FLOAT_EQ(r.height, 300);
    // 300 canvas units span 3 world units, a scale of 0.01. Around the centre (3, 1) the corner is
    // 3 - 200 × 0.01 = 1 and 1 - 150 × 0.01 = -0.5.
    const Vec3 corner = c.CanvasToWorld({r.x, r.y});
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, -0.5f, 1e-5f);
    EXPECT_NEAR(corner.z, 0.0f, 1e-5f);
}
