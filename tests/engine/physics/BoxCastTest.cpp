#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "engine/physics/Physics2D.h"

using namespace engine;
using physics_test::PhysicsFixture;

TEST(PhysicsBoxCast, FindsTheNearestNonTriggerColliderOfTheDefaultMask) {
    struct Case {
        const char* what;
        Vec2 origin, size;
        float angle;
        Vec2 direction;
        float distance;
        const char* hit;  // null: no hit
        float expectDistance;
    };
    constexpr float kInf = Physics2D::kInfinity;
    const Case cases[] = {
        // Down onto Near (top at 0.5) through the trigger and the hidden layer's plank.
        {"down, unlimited", {0, 5}, {1, 1}, 0, {0, -1}, kInf, "Near", 4.0f},
        {"down, long enough", {0, 5}, {1, 1}, 0, {0, -1}, 4.01f, "Near", 4.0f},
        {"down, too short", {0, 5}, {1, 1}, 0, {0, -1}, 3.9f, nullptr, 0},
        {"down, turned 90°", {0, 5}, {2, 1}, 90, {0, -1}, kInf, "Near", 3.5f},
        {"unnormalised direction", {1, 5}, {1, 1}, 0, {0, -3}, kInf, "Near", 4.0f},
        {"starts inside", {0, 0.2f}, {0.5f, 0.5f}, 0, {0, -1}, kInf, "Near", 0.0f},
        {"starts touching", {0, 1.0f}, {1, 1}, 0, {0, -1}, kInf, "Near", 0.0f},
        {"from between the two, down", {0, -1.25f}, {1, 0.5f}, 0, {0, -1}, kInf, "Far", 1.0f},
        {"grazing down onto Far", {-1.5f, -1.95f}, {1, 1}, 0, {1, -0.05f}, kInf, "Far", 1.00125f},
        {"sideways, nothing there", {0, 5}, {1, 1}, 0, {1, 0}, kInf, nullptr, 0},
        {"up, nothing there", {0, 5}, {1, 1}, 0, {0, 1}, kInf, nullptr, 0},
        // The diamond's lowest corner is at 10 - 0.707 on the side; sweeping a box into it.
        {"onto a tilted box's corner",
         {7, 0},
         {1, 1},
         0,
         {1, 0},
         kInf,
         "Tilted",
         10.0f - 0.70711f - 0.5f - 7.0f},
    };
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("boxcast.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RaycastHit2D hit =
            Physics2D::BoxCast(c.origin, c.size, c.angle, c.direction, c.distance);
        if (!c.hit) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit.collider->name(), c.hit);
        EXPECT_NEAR(hit.distance, c.expectDistance, 1e-4f);
    }
}

TEST(PhysicsBoxCast, ReportsPointNormalAndFraction) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("boxcast.json"));
    const RaycastHit2D hit = Physics2D::BoxCast({0.2f, 5}, {1, 1}, 0, {0, -1}, 8);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    EXPECT_GE(hit.point.x, -0.3f - 1e-3f);
    EXPECT_LE(hit.point.x, 0.7f + 1e-3f);
    EXPECT_NEAR(hit.normal.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.fraction, 4.0f / 8.0f, 1e-3f);
}

TEST(PhysicsBoxCast, AnExplicitMaskSeesOtherLayers) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("boxcast.json"));
    const RaycastHit2D hit = Physics2D::BoxCast({0, 5}, {1, 1}, 0, {0, -1}, 100, 1u << 1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->name(), "Hidden");
    EXPECT_NEAR(hit.distance, 5 - 0.5f - 1.3f, 1e-3f);
}

TEST(PhysicsBoxCast, SeesCollidersMovedOrResizedByCodeAtOnce) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("boxcast.json"));
    // A room built at the origin, then moved: its colliders go with it.
    f.Obj("Near").transform().setPosition({30, 0, 0});
    RaycastHit2D hit = Physics2D::BoxCast({30, 5}, {1, 1}, 0, {0, -1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->name(), "Near");
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    // An offset changed by code (the trip wire) takes effect before the next cast.
    auto* box = f.Obj("Near").GetComponent<BoxCollider2D>();
    box->setOffset({0, 1});
    box->setSize({4, 2});
    hit = Physics2D::BoxCast({30, 5}, {1, 1}, 0, {0, -1});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(box->bounds().max().y, 2.0f, 1e-5f);
    EXPECT_NEAR(box->bounds().center.x, 30.0f, 1e-5f);
}

TEST(PhysicsBoxCast, PassesOverTheCollidersOfAnIgnoredBody) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("boxcast.json"));
    // A body with two boxes above Near, casting from inside itself: unless ignored, it meets
    // itself at once and hides what lies below.
    GameObject& cat = f.h.Create("Cat");
    cat.transform().setPosition({0, 3, 0});
    auto& body = cat.AddComponent<Rigidbody2D>();
    cat.AddComponent<BoxCollider2D>().setSize({1, 1});
    GameObject& paw = f.h.Create("Paw", &cat.transform());
    paw.transform().setLocalPosition({0, -0.8f, 0});
    paw.AddComponent<BoxCollider2D>().setSize({0.5f, 0.5f});
    body.setIsKinematic(true);  // stays where it is
    f.h.Step(1);
    const uint32_t mask = Physics2D::defaultCastMask();
    RaycastHit2D hit = Physics2D::BoxCast({0, 3}, {0.8f, 0.8f}, 0, {0, -1}, 10, mask);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->name(), "Cat");
    hit = Physics2D::BoxCast({0, 3}, {0.8f, 0.8f}, 0, {0, -1}, 10, mask, &body);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->name(), "Near");
    EXPECT_NEAR(hit.distance, 3 - 0.4f - 0.5f, 1e-3f);
}

// Far from the origin the distance between two boxes is only good to some float steps of the
// coordinates: a box just above a wardrobe must still meet it there, not the floor below.
TEST(PhysicsBoxCast, FindsABoxJustBelowFarFromTheOrigin) {
    for (const float x : {0.0f, 52.5f, 400.0f, 3000.0f}) {
        SCOPED_TRACE(x);
        PhysicsFixture f;
        f.h.engine().LoadEmptyScene("Far");
        GameObject& wardrobe = f.h.Create("Wardrobe");
        wardrobe.transform().setPosition({x + 0.63f, 0, 0});
        auto& box = wardrobe.AddComponent<BoxCollider2D>();
        box.setSize({1.333f, 2.266f});
        box.setOffset({0, 1.133f});
        GameObject& floor = f.h.Create("Floor");
        floor.transform().setPosition({x, 0, 0});
        auto& ground = floor.AddComponent<BoxCollider2D>();
        ground.setSize({60, 1});
        ground.setOffset({0, -0.5f});
        f.h.Step(1);
        int misses = 0, casts = 0;
        // A thin box 1 to 4 cm above the wardrobe's top, overlapping its left end by 5 to 30 cm.
        for (float dx = 0.05f; dx < 0.3f; dx += 0.0013f) {
            for (float gap = 0.01f; gap < 0.04f; gap += 0.0011f) {
                ++casts;
                const Vec2 origin{x + 0.63f - 0.6665f + dx - 0.34f, 2.266f + gap + 0.05f};
                const RaycastHit2D hit =
                    Physics2D::BoxCast(origin, {0.68f, 0.1f}, 0, {0, -1}, Physics2D::kInfinity);
                if (!hit || hit.collider->name() != "Wardrobe") {
                    ++misses;
                } else {
                    EXPECT_NEAR(hit.distance, gap, 1e-3f);
                }
            }
        }
        EXPECT_EQ(misses, 0) << "of " << casts;
    }
}
