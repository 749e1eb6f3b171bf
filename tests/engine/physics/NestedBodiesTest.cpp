// A dynamic body below another dynamic body, hinged to it: a pendant worn by a body that flies.

#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsFixture.h"
#include "engine/physics/HingeJoint2D.h"

using namespace engine;
using physics_test::PhysicsFixture;

namespace {

// Where the pin on the wearer is, and where the pendant's own origin is, in the world.
struct Pin {
    Vec2 onWearer, onPendant;
};

Pin PinOf(PhysicsFixture& f) {
    const Vec2 cat = f.Body("Cat").position();
    return {cat + Vec2{0.26f, -0.15f}, f.Body("Pendant").position()};
}

}  // namespace

TEST(PhysicsNestedBodies, AHingedChildBodyHangsAtItsPinAndLetsItsParentFlyAndRest) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("pendant.json"));
    f.Run(1);
    // Put somewhere else by code, as a spawn point does: the pendant goes along.
    f.Obj("Cat").transform().setPosition({5, 3, 0});
    f.Run(2);
    Rigidbody2D& cat = f.Body("Cat");
    const Vec2 start = cat.position();
    EXPECT_NEAR(start.x, 5.0f, 1e-3f);
    EXPECT_NEAR(start.y, 0.45f, 0.02f);  // fell onto the floor
    Pin pin = PinOf(f);
    EXPECT_NEAR(Vec2::Distance(pin.onPendant, pin.onWearer), 0.0f, 0.02f);
    // It hangs: its weight below the pin.
    EXPECT_NEAR(std::remainder(f.Body("Pendant").rotation(), 360.0f), 0.0f, 5.0f);

    cat.setVelocity({4.9f, 4.7f});
    for (int frame = 0; frame < 20; ++frame) {
        f.h.Step();
        pin = PinOf(f);
        ASSERT_LT(Vec2::Distance(pin.onPendant, pin.onWearer), 0.05f) << frame;
    }
    const Vec2 flying = cat.position();
    EXPECT_GT(flying.x - start.x, 1.0f) << "the pendant does not hold its wearer back";
    EXPECT_GT(flying.y - start.y, 0.5f);
    // The transform shows the pendant's own body, not a pose carried along by its parent.
    const Vec3 shown = f.Obj("Pendant").transform().position();
    EXPECT_NEAR(Vec2::Distance({shown.x, shown.y}, f.Body("Pendant").position()), 0.0f, 0.05f);

    f.Run(4);
    EXPECT_LT(cat.velocity().magnitude(), 0.1f) << "landed and at rest";
    EXPECT_NEAR(cat.position().y, 0.45f, 0.02f);
    pin = PinOf(f);
    EXPECT_NEAR(Vec2::Distance(pin.onPendant, pin.onWearer), 0.0f, 0.02f);
    // Below its pin, though it may still swing: only a little drag damps it.
    EXPECT_LT(std::fabs(std::remainder(f.Body("Pendant").rotation(), 360.0f)), 90.0f);
}
