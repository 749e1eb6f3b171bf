/*
 * Checks that a transform's world position, angle, scale and point conversion follow changes to
 * the transforms above it. Each case builds a fresh four-object hierarchy, reads the child once,
 * applies one change function and compares the child with a pose worked out by hand. Some changes
 * also read a pose midway, so the order of reads and writes is tested as well as the final values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// Grandparent at (1, 0), parent 2 above it, child 1 to the parent's right: the child is at
// (2, 2). A second root, Other, waits at (10, 0).
struct Chain {
    // Members are initialised in declaration order, so the harness must stay first: the references
    // below come from objects it creates, and a parent must exist before its child.
    TestHarness h;
    Transform& grandparent = h.Create("Grandparent").transform();
    Transform& parent = h.Create("Parent", &grandparent).transform();
    Transform& child = h.Create("Child", &parent).transform();
    Transform& other = h.Create("Other").transform();
    Chain() {
        grandparent.setPosition({1, 0, 0});
        parent.setLocalPosition({0, 2, 0});
        child.setLocalPosition({1, 0, 0});
        other.setPosition({10, 0, 0});
    }
};

void ExpectNear(Vec3 got, Vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

}  // namespace

// World poses are kept between reads: every change above a transform must reach it, however
// often and in whatever order poses were read before.
TEST(Transform, WorldPoseFollowsEveryChangeAboveIt) {
    struct Case {
        const char* what;
        std::function<void(Chain&)> change;
        Vec3 position;
        float angle;
        float scale;
    };
    const Case cases[] = {
        {"the grandparent moves",
         [](Chain& c) {
             c.grandparent.setPosition({5, 0, 0});
         },
         {6, 2, 0},
         0,
         1},
        {"the parent turns",
         [](Chain& c) { c.parent.setLocalRotation(Quat::Euler(0, 0, 90)); },
         {1, 3, 0},
         90,
         1},
        {"the grandparent grows",
         [](Chain& c) {
             // Doubling the scale about (1, 0) puts the parent at (1, 4) and stretches the child's
             // offset of 1 to 2, hence (3, 4).
             c.grandparent.setLocalScale({2, 2, 1});
         },
         {3, 4, 0},
         0,
         2},
        {"the parent goes under another root",
         [](Chain& c) { c.parent.SetParent(&c.other, false); },
         {11, 2, 0},
         0,
         1},
        {"the child moves itself",
         [](Chain& c) {
             c.child.setLocalPosition({0, 1, 0});
         },
         {1, 3, 0},
         0,
         1},
        {"the grandparent moves twice, the parent read in between",
         [](Chain& c) {
             c.grandparent.setPosition({3, 0, 0});
             (void)c.parent.position();
             // The parent has been read since the first move and the child has not, so this second
             // move must reach both from different states.
             c.grandparent.setPosition({5, 0, 0});
         },
         {6, 2, 0},
         0,
         1},
        {"the grandparent moves, then the child is read, then the parent turns",
         [](Chain& c) {
             c.grandparent.setPosition({5, 0, 0});
             (void)c.child.position();
             c.parent.setRotation(Quat::Euler(0, 0, 90));
         },
         {5, 3, 0},
         90,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain;
        ExpectNear(chain.child.position(), {2, 2, 0});  // read once: the poses are kept
        c.change(chain);
        ExpectNear(chain.child.position(), c.position);
        EXPECT_NEAR(chain.child.eulerAngles().z, c.angle, 1e-3f);
        EXPECT_NEAR(chain.child.lossyScale().x, c.scale, 1e-5f);
        // A local point one unit to the right lies one scaled unit along the child's turned x
        // axis: in the grown case (3, 4) + (2, 0) = (5, 4).
        ExpectNear(chain.child.TransformPoint({1, 0, 0}),
                   c.position + chain.child.rotation() * Vec3{c.scale, 0, 0});
    }
}
