/*
 * Runs the camera follow in a small loaded scene and checks the camera's path, its look-ahead and
 * its field of view frame by frame. Tests on the shared fixture move the cat, step the harness and
 * then read the camera's transform or the follow's look-ahead. Settings that must hold from the
 * start are changed before the first step, because that step already detaches the camera and
 * begins following. The field of view test loads its own scene instead, since it needs a second
 * camera and a follow that starts switched off.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "player/Camera2DFollow.h"
#include "player/PlayerStats.h"

using namespace Brambury;

namespace {

// The rig stands at x = 1, so the camera's local (0, 0, -10) is (1, 0, -10) in the world.
const char* kScene = R"({"scene": "Follow", "objects": [
    {"name": "Rig", "position": [1, 0, 0], "children": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera"}, {"type": "Camera2DFollow", "target": "Cat"}]}]},
    {"name": "Cat", "position": [0, 0, 0], "components": [{"type": "PlayerStats"}]}
]})";

class FollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The component types must be registered before the load, as the scene names them. No
        // frame is stepped here, so a test can still set fields ahead of the first one.
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
    }
    // Looked up by name at each call, so it finds the camera both under the rig and after it has
    // been detached.
    engine::Transform& Camera() { return h.scene().Find("Main Camera")->transform(); }
    Camera2DFollow& Follow() {
        return *h.scene().Find("Main Camera")->GetComponent<Camera2DFollow>();
    }
    engine::Transform& Cat() { return h.scene().Find("Cat")->transform(); }
    // One step follows each move, so the follow sees a shift of `dx` per frame; a `dx` of 0 just
    // lets frames pass with the cat still.
    void MoveCat(float dx, int frames) {
        for (int i = 0; i < frames; ++i) {
            Cat().setPosition(Cat().position() + engine::Vec3{dx, 0, 0});
            h.Step();
        }
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(FollowTest, StartDetachesTheCameraWhereItStands) {
    h.Step();
    EXPECT_EQ(Camera().parent(), nullptr);
    EXPECT_NEAR(Camera().position().z, -10, 1e-5f);
}

TEST_F(FollowTest, LookAheadShrinksOnRealTimeWhilePausedAndTheCameraStays) {
    h.Step();
    // 0.2 a frame is above the threshold of 0.1, so the look-ahead is at its full 3 when the pause
    // begins.
    MoveCat(0.2f, 30);
    EXPECT_NEAR(Follow().lookAheadPos().x, 3.0f, 1e-5f);
    engine::Time::timeScale = 0;
    const engine::Vec3 before = Camera().position();
    h.Step(60);  // one real second
    EXPECT_NEAR(Follow().lookAheadPos().x, 2.5f, 1e-3f);
    EXPECT_EQ(Camera().position(), before);
    // Ten more seconds at 0.5 a second would take off 5, but only 2.5 is left: it must stop at 0
    // and not swing to the other side.
    h.Step(600);
    EXPECT_FLOAT_EQ(Follow().lookAheadPos().x, 0);
    EXPECT_EQ(Camera().position(), before);
}

TEST_F(FollowTest, TheLookAheadNeedsMoreThanTheThresholdPerFrame) {
    h.Step();
    MoveCat(0.1f, 1);  // exactly the threshold from x = 0
    EXPECT_FLOAT_EQ(Follow().lookAheadPos().x, 0);
    // The look-ahead takes the sign of the movement and its full length within a single frame.
    MoveCat(-0.5f, 1);
    EXPECT_FLOAT_EQ(Follow().lookAheadPos().x, -3);
}

TEST_F(FollowTest, TheCameraApproachesWithoutOvershooting) {
    // With a look-ahead, the cat's jump to x = 10 would push the aim past 10 and then let it
    // shrink back, and the bounds below would not hold.
    Follow().lookAheadFactor = 0;  // a fixed aim
    h.Step();
    Cat().setPosition({10, 2, 0});
    float lastX = Camera().position().x;
    for (int i = 0; i < 600; ++i) {
        h.Step();
        const float x = Camera().position().x;
        EXPECT_GE(x, lastX - 1e-5f);
        EXPECT_LE(x, 10.0f);
        lastX = x;
        // Damped over about a second: critically damped with a smoothing time of `damping`
        // seconds, (1 + 2t) e^-2t of the way is left after t seconds (0.41 after one; a damping
        // of 0.5 would leave 0.09, one of 2 would leave 0.74).
        if (i == 59) {
            // This is 10 - 30 × 0.135 = 5.94, counting the way from x = 0. The camera sets out
            // from about x = 1, which gives nearer 6.35, and the tolerance covers the difference.
            EXPECT_NEAR(x, 10 - 10 * 3 * std::exp(-2.0f), 0.5f) << "after one second";
        }
    }
    EXPECT_NEAR(Camera().position().x, 10, 1e-2f);
    EXPECT_NEAR(Camera().position().y, 2, 1e-2f);
    // The cat is at z = 0, yet the camera keeps its own depth.
    EXPECT_NEAR(Camera().position().z, -10, 1e-4f);
}

TEST_F(FollowTest, OffsetTargetByFixYAndFacing) {
    struct Case {
        bool fixY, faceRight;
        engine::Vec3 expected;
    };
    h.Step();
    Cat().setPosition({4, 7, 0});
    Follow().xOffset = 2;
    Follow().yOffset = 1;
    // With the cat at (4, 7), a free y gives (4 + 2, 7 + 1) whichever way it faces. With `fixY`
    // the cat's height is dropped, leaving y = 1, and facing left turns the x offset round: 4 - 2
    // = 2.
    for (const Case& c : {Case{false, true, {6, 8, 0}}, Case{false, false, {6, 8, 0}},
                          Case{true, true, {6, 1, 0}}, Case{true, false, {2, 1, 0}}}) {
        Follow().fixY = c.fixY;
        h.scene().Find("Cat")->GetComponent<PlayerStats>()->faceRight = c.faceRight;
        const engine::Vec3 t = Follow().GetOffsetTarget();
        EXPECT_NEAR(t.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(t.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(t.z, c.expected.z, 1e-5f);
    }
}

TEST_F(FollowTest, ADisabledFollowKeepsItsStateAndContinues) {
    h.Step();
    MoveCat(0.2f, 10);
    Follow().setEnabled(false);
    const engine::Vec3 before = Camera().position();
    const float lookAhead = Follow().lookAheadPos().x;
    // Half a second with the cat still would take 0.25 off the look-ahead if the follow were
    // running.
    MoveCat(0.0f, 30);
    EXPECT_EQ(Camera().position(), before);
    EXPECT_FLOAT_EQ(Follow().lookAheadPos().x, lookAhead);
    Follow().setEnabled(true);
    h.Step();
    EXPECT_GT(Camera().position().x, before.x);  // still moving with the kept velocity
}

// While following, every camera of the rig shows the follow's field of view; switched off (a
// menu station, also during a pause) the scene's own comes back.
TEST(FollowFieldOfViewTest, TheRigZoomsInWhileFollowingAndBackWhenOff) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Follow", "objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "fieldOfView": 60},
                        {"type": "Camera2DFollow", "target": "Cat", "enabled": false,
                         "fieldOfView": 40}],
         "children": [{"name": "Glow", "components": [{"type": "Camera", "fieldOfView": 60}]}]},
        {"name": "Cat", "components": [{"type": "PlayerStats"}]}]})"));
    engine::GameObject& rig = *h.scene().Find("Main Camera");
    auto* main = rig.GetComponent<engine::Camera>();
    auto* glow = h.scene().Find("Main Camera/Glow")->GetComponent<engine::Camera>();
    auto* follow = rig.GetComponent<Camera2DFollow>();
    h.Step(60);
    EXPECT_FLOAT_EQ(main->fieldOfView, 60) << "not following yet";

    follow->setEnabled(true);
    h.Step(30);
    EXPECT_LT(main->fieldOfView, 60);
    EXPECT_GT(main->fieldOfView, 40) << "eased, not cut";
    // A full second after switching on, the easing has to have arrived at exactly 40, also on the
    // child camera, which has no follow of its own.
    h.Step(30);
    EXPECT_FLOAT_EQ(main->fieldOfView, 40);
    EXPECT_FLOAT_EQ(glow->fieldOfView, 40);

    // Time is stopped before the follow is switched off, so the way back to 60 can depend neither
    // on scaled time nor on the follow being enabled.
    engine::Time::timeScale = 0;
    follow->setEnabled(false);
    h.Step(60);
    engine::Time::timeScale = 1;
    EXPECT_FLOAT_EQ(main->fieldOfView, 60);
    EXPECT_FLOAT_EQ(glow->fieldOfView, 60);
}
