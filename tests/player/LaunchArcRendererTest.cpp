#include <gtest/gtest.h>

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
