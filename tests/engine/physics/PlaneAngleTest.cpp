#include <gtest/gtest.h>

#include "engine/physics/PlaneAngle.h"
#include "engine/testing/TestHarness.h"

using namespace engine;

namespace {

// The angle bodies and colliders were given before the shortcut: every pose and contact of a
// run depends on it to the last bit.
float FromEuler(const Transform& t) {
    float a = t.eulerAngles().z * kDeg2Rad;
    if (a > kPi) a -= 2 * kPi;
    return a;
}

}  // namespace

TEST(PlaneAngle, GivesTheEulerAngleToTheBitForFlatAndTiltedRotations) {
    struct Case {
        Vec3 local;   // degrees
        Vec3 parent;  // degrees
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},       {{0, 0, 30}, {0, 0, 0}},         {{0, 0, 90}, {0, 0, 0}},
        {{0, 0, 179.99f}, {0, 0, 0}}, {{0, 0, 180}, {0, 0, 0}},        {{0, 0, 181}, {0, 0, 0}},
        {{0, 0, -45}, {0, 0, 0}},     {{0, 0, 359.99995f}, {0, 0, 0}}, {{0, 0, 730}, {0, 0, 0}},
        {{0, 0, 12.5f}, {0, 0, 200}}, {{20, 0, 45}, {0, 0, 0}},        {{0, 30, 100}, {0, 0, 0}},
        {{0, 0, 60}, {0, 180, 0}},    {{0, 0, 1e-3f}, {0, 0, -1e-3f}},
    };
    engine::testing::TestHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.local.z) + " under " +
                     ::testing::PrintToString(c.parent.y) + "/" +
                     ::testing::PrintToString(c.parent.z));
        GameObject& parent = h.Create("Parent");
        parent.transform().setLocalEulerAngles(c.parent);
        GameObject& child = h.Create("Child", &parent.transform());
        child.transform().setLocalEulerAngles(c.local);
        const float angle = PlaneAngle(child.transform());
        EXPECT_EQ(angle, FromEuler(child.transform()));
        EXPECT_GT(angle, -kPi - 1e-6f);
        EXPECT_LE(angle, kPi);
    }
}
