#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/Physics2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "player/LaunchArcRenderer.h"

using namespace Brambury;

namespace {

const char* kScene = R"({"scene": "Arc", "objects": [
    {"name": "Preview", "position": [1, 2, 0],
     "components": [{"type": "LineRenderer"}, {"type": "LaunchArcRenderer"}]}]})";

class ArcTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
    }
    LaunchArcRenderer& Arc() {
        return *h.scene().Find("Preview")->GetComponent<LaunchArcRenderer>();
    }
    engine::LineRenderer& Line() {
        return *h.scene().Find("Preview")->GetComponent<engine::LineRenderer>();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(ArcTest, FortyFiveDegreesAtForceTen) {
    ASSERT_NEAR(Arc().gravity(), 9.81f, 1e-5f);
    Arc().RenderArc(true, {6, 8, 0}, 45);
    ASSERT_EQ(Line().positionCount(), 11);
    EXPECT_NEAR(Arc().velocity, 7.45f, 1e-4f);
    struct Case {
        int index;
        float x, y;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{5, 2.829f, 1.414f}, Case{10, 5.658f, 0}}) {
        const engine::Vec3 p = Line().GetPosition(c.index);
        EXPECT_NEAR(p.x, 1 + c.x, 1e-3f) << c.index;
        EXPECT_NEAR(p.y, 2 + c.y, 1e-3f) << c.index;
        EXPECT_NEAR(p.z, 0, 1e-6f) << c.index;
    }
}

TEST_F(ArcTest, ALaunchToTheLeftRunsLeftAndStillRises) {
    Arc().RenderArc(true, {-6, 8, 0}, 135);
    EXPECT_NEAR(Line().GetPosition(10).x, 1 - 5.658f, 1e-3f);
    EXPECT_NEAR(Line().GetPosition(5).y, 2 + 1.414f, 1e-3f);
}

TEST_F(ArcTest, NoArcIsAllPointsAtTheOrigin) {
    struct Case {
        bool show;
        engine::Vec3 force;
        float gravityY;
    };
    for (const Case& c : {Case{false, {6, 8, 0}, -9.81f}, Case{true, {0, 0, 0}, -9.81f},
                          Case{true, {6, 8, 0}, 0}}) {
        engine::Physics2D::setGravity({0, c.gravityY});
        // Gravity is read when the preview is created.
        engine::GameObject& go = h.Create("Fresh");
        go.AddComponent<engine::LineRenderer>();
        go.AddComponent<LaunchArcRenderer>().RenderArc(c.show, c.force, 45);
        const auto& line = *go.GetComponent<engine::LineRenderer>();
        ASSERT_EQ(line.positionCount(), 11);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(line.GetPosition(i), engine::Vec3{}) << i;
    }
}

TEST_F(ArcTest, AResolutionOfZeroIsTakenAsOne) {
    Arc().resolution = 0;
    Arc().RenderArc(true, {6, 8, 0}, 45);
    ASSERT_EQ(Line().positionCount(), 2);
    EXPECT_NEAR(Line().GetPosition(1).x, 1 + 5.658f, 1e-3f);
}

// A flat pull flies at full speed but has no range back at the start height: the arc then
// shows the flight falling until it is flatDrop below its start, on the launch's side. Just
// past the flat band the range formula holds again.
TEST_F(ArcTest, ANearFlatLaunchShowsTheFallFromTheStart) {
    struct Case {
        float angle;
        float endX;  ///< from the preview; negative to the left
        float endY;
    };
    // Force 10: v = 7.45, k = g / (2 v² cos²a); flat, the end is at sqrt(1.5 / k).
    for (const Case& c : {Case{0, 4.120f, -1.5f}, Case{180, -4.120f, -1.5f}, Case{4, 4.522f, -1.5f},
                          Case{176, -4.522f, -1.5f}, Case{6, 1.176f, 0}}) {
        SCOPED_TRACE(c.angle);
        const float a = c.angle * engine::kDeg2Rad;
        Arc().RenderArc(true, {10 * std::cos(a), 10 * std::sin(a), 0}, c.angle);
        ASSERT_EQ(Line().positionCount(), 11);
        EXPECT_EQ(Line().GetPosition(0), (engine::Vec3{1, 2, 0}));
        const engine::Vec3 end = Line().GetPosition(10);
        EXPECT_NEAR(end.x, 1 + c.endX, 0.05f);
        EXPECT_NEAR(end.y, 2 + c.endY, 1e-3f);
        // Every point lies on the flight's parabola (at the preview's speed).
        const float v = 7.45f, k = 9.81f / (2 * v * v * std::cos(a) * std::cos(a));
        for (int i = 0; i <= 10; ++i) {
            const engine::Vec3 p = Line().GetPosition(i) - engine::Vec3{1, 2, 0};
            EXPECT_NEAR(p.y, p.x * std::tan(a) - k * p.x * p.x, 1e-3f) << i;
        }
    }
}
