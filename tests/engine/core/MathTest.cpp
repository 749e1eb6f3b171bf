/*
 * Checks the rotation, smoothing and colour helpers against values that can be worked out by hand,
 * with small tolerances where float rounding comes in. The smoothing test runs whole motions step
 * by step, because its rules concern the path and not just the end point.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Math, SlerpAboutZGoesTheShortWayAndKeepsUnitLength) {
    const Quat a = Quat::identity();
    const Quat b = Quat::Euler(0, 0, 40);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const Quat q = Quat::Slerp(a, b, t);
        EXPECT_NEAR(q.eulerAngles().z, 40 * t, 1e-3f);
        EXPECT_NEAR(Quat::Dot(q, q), 1.0f, 1e-5f);
    }
    // -20 and +20 degrees: halfway is level, not a turn the long way round.
    EXPECT_NEAR(Quat::Angle(Quat::Slerp(Quat::Euler(0, 0, -20), Quat::Euler(0, 0, 20), 0.5f),
                            Quat::identity()),
                0.0f, 1e-3f);
}

TEST(Math, RotatingAVectorAndEulerRoundTrip) {
    const Vec3 v = Quat::Euler(0, 0, 90) * Vec3{1, 0, 0};
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 1, 1e-6f);
    // Angles come back in the range from 0 upwards, so 350 must not turn into -10.
    EXPECT_NEAR(Quat::Euler(0, 0, 350).eulerAngles().z, 350, 1e-3f);
}

TEST(Math, SmoothDampApproachesWithoutOvershooting) {
    struct Case {
        Vec3 from, to;
        float smoothTime;
    };
    for (const Case& c : {Case{{0, 0, 0}, {10, 0, 0}, 0.3f}, Case{{5, 5, 0}, {-3, 2, 0}, 0.1f},
                          Case{{0, 0, 0}, {1, 0, 0}, 2.0f}}) {
        // vel carries the speed from one step to the next, so it has to live outside the loop.
        Vec3 pos = c.from, vel;
        const Vec3 dir = (c.to - c.from).normalized();
        float lastDistance = Vec3::Distance(pos, c.to);
        // 600 steps of 1/60 make ten seconds, five times the longest smoothing time used.
        for (int i = 0; i < 600; ++i) {
            pos = SmoothDamp(pos, c.to, vel, c.smoothTime, 1.0f / 60);
            // The remaining way, projected on the starting direction, turns negative as soon as
            // the position passes the target.
            EXPECT_GE(Vec3::Dot(c.to - pos, dir), -1e-5f) << "overshot at step " << i;
            const float d = Vec3::Distance(pos, c.to);
            EXPECT_LE(d, lastDistance + 1e-5f);
            lastDistance = d;
        }
        EXPECT_LT(lastDistance, 1e-2f);
    }
    float v = 0;
    EXPECT_FLOAT_EQ(Mathf::SmoothDamp(3, 3, v, 0.2f, 0.02f), 3);
}

TEST(Math, ColorFromHex) {
    Color c;
    EXPECT_TRUE(Color::FromHex("#ff8000", c));
    // The green byte 0x80 is 128. A colour without an alpha part is opaque.
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(c.a, 1.0f);
    // In turn: no hash sign, too few digits, a letter that is not hexadecimal, and nothing at all.
    for (const char* bad : {"ff8000", "#ff80", "#gg0000", ""})
        EXPECT_FALSE(Color::FromHex(bad, c)) << bad;
}
