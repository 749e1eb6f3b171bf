/*
 * Checks camera conversions between screen, viewport and world space by going there and back, and
 * checks which camera counts as the main one. Each test builds its own harness, so cameras do not
 * carry over between tests. Where a renderer is installed, its output size sets the pixel range
 * that the projections use.
 */
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// The camera belongs to an object created through the harness, so the reference is good only while
// h lives. zDegrees rolls the camera about its own view axis: it still looks along +z, which the
// depth checks count on.
Camera& MakeCamera(TestHarness& h, Vec3 position, float zDegrees = 0, float fov = 60) {
    GameObject& go = h.Create("Main Camera");
    go.setTag("MainCamera");
    go.transform().setPosition(position);
    go.transform().setLocalEulerAngles({0, 0, zDegrees});
    Camera& camera = go.AddComponent<Camera>();
    camera.fieldOfView = fov;
    return camera;
}

}  // namespace

TEST(Camera, ScreenPointToRayMeetsPlaneAndProjectsBack) {
    struct Case {
        Vec3 cameraPosition;
        float zDegrees, fov;
        Vec2 screen;
    };
    const Case cases[] = {
        {{0, 0, -10}, 0, 60, {640, 360}},    {{0, 0, -10}, 0, 60, {0, 0}},
        {{0, 0, -10}, 0, 60, {1280, 720}},   {{0, 0, -10}, 0, 60, {123.5f, 611.25f}},
        {{27, 1.2f, -8}, 0, 45, {900, 100}}, {{-3, 4, -20}, 15, 30, {17, 700}},
    };
    // A fresh harness per case keeps a single camera in the scene.
    for (const Case& c : cases) {
        TestHarness h;
        InstallRendering(h.engine(), std::make_unique<NullRenderer>());
        Camera& camera = MakeCamera(h, c.cameraPosition, c.zDegrees, c.fov);
        const Ray ray = camera.ScreenPointToRay({c.screen.x, c.screen.y, 0});
        float enter = 0;
        // The plane is z = 0 with its normal towards the camera. enter receives the distance along
        // the ray, which GetPoint turns into the hit.
        ASSERT_TRUE(Plane({0, 0, -1}, {0, 0, 0}).Raycast(ray, enter));
        const Vec3 hit = ray.GetPoint(enter);
        EXPECT_NEAR(hit.z, 0, 1e-4);
        const Vec3 back = camera.WorldToScreenPoint(hit);
        EXPECT_NEAR(back.x, c.screen.x, 0.001) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(back.y, c.screen.y, 0.001) << c.screen.x << "," << c.screen.y;
        // Screen z is depth along the view axis, not distance along the ray. A camera at z = -20
        // therefore gives 20 for every pixel, even one near the edge.
        EXPECT_NEAR(back.z, -c.cameraPosition.z, 1e-3);
    }
}

TEST(Camera, ScreenToWorldPointAtDepthInvertsWorldToScreenPoint) {
    TestHarness h;
    InstallRendering(h.engine(), std::make_unique<NullRenderer>(Vec2{800, 600}));
    Camera& camera = MakeCamera(h, {2, 1, -10});
    EXPECT_EQ(camera.pixelWidth(), 800);
    EXPECT_EQ(camera.pixelHeight(), 600);
    // The camera's own axis lands in the middle of the screen.
    const Vec3 centre = camera.WorldToScreenPoint({2, 1, 5});
    EXPECT_NEAR(centre.x, 400, 1e-3);
    EXPECT_NEAR(centre.y, 300, 1e-3);
    // From z = -10 to z = 5 is a depth of 15.
    EXPECT_NEAR(centre.z, 15, 1e-4);
    // Up in the world is up on the screen (y grows from the bottom).
    EXPECT_GT(camera.WorldToScreenPoint({2, 2, 0}).y, 300);
    const Vec3 world = camera.ScreenToWorldPoint(Vec2{100, 500}, 10);
    EXPECT_NEAR(world.z, 0, 1e-4);
    const Vec3 screen = camera.WorldToScreenPoint(world);
    EXPECT_NEAR(screen.x, 100, 1e-3);
    EXPECT_NEAR(screen.y, 500, 1e-3);
    // The top edge of the view at distance d is d · tan(fov / 2) above the axis.
    const Vec3 top = camera.ScreenToWorldPoint(Vec2{400, 600}, 10);
    // The camera sits at y = 1, so that is taken off first. Half of the 60-degree view at depth 10
    // is 10 · tan 30° ≈ 5.77, putting the top edge near y = 6.77.
    EXPECT_NEAR(top.y - 1, 10 * std::tan(30 * kDeg2Rad), 1e-4);
}

TEST(Camera, MainIsTheActiveEnabledCameraTaggedMainCamera) {
    TestHarness h;
    EXPECT_EQ(Camera::main(), nullptr);
    GameObject& other = h.Create("Other");
    other.AddComponent<Camera>();
    // An enabled camera without the tag is not picked as a fallback.
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& main = MakeCamera(h, {0, 0, -10});
    EXPECT_EQ(Camera::main(), &main);
    main.setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    main.setEnabled(true);
    // The component stays enabled here, so this shows that an inactive object alone is enough to
    // rule its camera out.
    main.gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    main.gameObject().SetActive(true);
    EXPECT_EQ(Camera::main(), &main);
}

TEST(Camera, WithoutARendererTheScreenIs1280By720) {
    TestHarness h;
    Camera& camera = MakeCamera(h, {0, 0, -10});
    EXPECT_EQ(camera.pixelWidth(), 1280);
    EXPECT_EQ(camera.pixelHeight(), 720);
}

TEST(Camera, ViewportPointsAreScreenPointsOverTheOutputSize) {
    TestHarness h;
    InstallRendering(h.engine(), std::make_unique<NullRenderer>(Vec2{1000, 500}));
    Camera& camera = MakeCamera(h, {1, 2, -10});
    const Vec3 centre = camera.ViewportToWorldPoint({0.5f, 0.5f, 10});
    EXPECT_NEAR(centre.x, 1, 1e-5);
    EXPECT_NEAR(centre.y, 2, 1e-5);
    EXPECT_NEAR(centre.z, 0, 1e-5);
    // Screen (1000, 0) on a 1000 × 500 output becomes viewport (1, 0). Only x and y are divided by
    // the size; z stays the depth of 4 in world units.
    const Vec3 corner = camera.WorldToViewportPoint(camera.ScreenToWorldPoint(Vec2{1000, 0}, 4));
    EXPECT_NEAR(corner.x, 1, 1e-5);
    EXPECT_NEAR(corner.y, 0, 1e-5);
    EXPECT_NEAR(corner.z, 4, 1e-5);
    const Ray ray = camera.ViewportPointToRay({0.5f, 0.5f, 0});
    EXPECT_NEAR(ray.direction.z, 1, 1e-6);
}
