#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "engine/physics/Physics2D.h"

using namespace engine;
using physics_test::PhysicsFixture;

namespace {

// A box hopping forward from a floor against a step 5 cm higher than the floor: square
// corners catch on the step's edge, bevelled ones glide over it.
float DistanceAfterHop(float bevel) {
    PhysicsFixture f;
    GameObject& floor = f.h.Create("Floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider2D>().setSize({4, 1});
    GameObject& step = f.h.Create("Step");
    step.transform().setPosition({4, -0.45f, 0});
    step.AddComponent<BoxCollider2D>().setSize({4, 1});
    GameObject& cat = f.h.Create("Cat");
    cat.transform().setPosition({1.44f, 0.45f, 0});  // standing, touching the step's side
    auto& body = cat.AddComponent<Rigidbody2D>();
    body.setFreezeRotation(true);
    auto& box = cat.AddComponent<BoxCollider2D>();
    box.setSize({1.1f, 0.9f});
    box.setBevel(bevel);
    f.Run(0.5f);  // settle
    body.setVelocity({4.4f, 4.25f});
    f.Run(1.0f);
    return body.position().x;
}

}  // namespace

TEST(PhysicsBevel, BevelledCornersGlideOverASmallStep) {
    EXPECT_LT(DistanceAfterHop(0), 1.6f);
    EXPECT_GT(DistanceAfterHop(0.15f), 4.0f);
}

TEST(PhysicsBevel, KeepsTheBoxOutlineAndRestsOnTheFloor) {
    PhysicsFixture f;
    GameObject& floor = f.h.Create("Floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider2D>().setSize({4, 1});
    GameObject& cat = f.h.Create("Cat");
    cat.transform().setPosition({0, 1, 0});
    auto& body = cat.AddComponent<Rigidbody2D>();
    auto& box = cat.AddComponent<BoxCollider2D>();
    box.setSize({1.1f, 0.9f});
    box.setBevel(0.2f);
    f.Run(2);
    EXPECT_NEAR(body.position().y, 0.45f, 0.02f);  // Box2D's skin keeps it a hair above
    EXPECT_NEAR(box.bounds().size().x, 1.1f, 1e-5f);
    const float top = body.position().y + 0.45f;
    // Casts meet the flat top where it is, and pass by a cut corner.
    RaycastHit2D hit = Physics2D::BoxCast({0, 3}, {0.2f, 0.2f}, 0, {0, -1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->name(), "Cat");
    EXPECT_NEAR(hit.distance, 3 - 0.1f - top, 1e-3f);
    hit = Physics2D::BoxCast({0.5f, 3}, {0.02f, 0.02f}, 0, {0, -1});
    ASSERT_TRUE(hit);
    // On the slant, which runs from 0.2 in from the side at the top to the side 0.2 lower.
    EXPECT_NEAR(hit.point.y, top - (0.2f - 0.06f), 2e-3f);
}
