#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// Every turning body's rotation is written through it: a differing bit (a zero's sign too) would
// show in later poses.
TEST(PlaneAngle, TheRotationBackIsEulersToTheBit) {
    std::vector<float> degrees = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-3f, 45,
                                  -45,  90,    -90,    179.99f, 180,   -180,
                                  181,  360,   -360,   720.5f,  1e6f,  -1e6f};
    for (int i = -20000; i <= 20000; ++i)
        degrees.push_back(static_cast<float>(i) * 0.0731f);
    for (const float d : degrees) {
        SCOPED_TRACE(d);
        const Quat fast = PlaneRotation(d), euler = Quat::Euler(0, 0, d);
        EXPECT_EQ(std::memcmp(&fast, &euler, sizeof(Quat)), 0)
            << fast.x << " " << fast.y << " " << fast.z << " " << fast.w;
    }
}
