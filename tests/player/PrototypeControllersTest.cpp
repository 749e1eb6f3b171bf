/*
 * Drives touch aiming and ball dragging through small scenes, from a finger's position to the
 * velocity of a body. Every test loads a JSON scene into a harness, feeds pointer input in screen
 * coordinates, steps the engine so that the components react, and reads their state back from the
 * scene. The scene has to be loaded before any input is made, because positions are projected
 * through its main camera. Input and the step after it belong together: the checks read what that
 * step produced.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TestPointer.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "player/DragEvent.h"
#include "player/PlayerController.h"
#include "player/PlayerStats.h"

using namespace Brambury;
using engine::TestPointer;

namespace {

// Lets the tests give fingers in world units, the same units as the expected forces. It needs a
// loaded scene with a main camera.
engine::Vec2 Screen(float x, float y) {
    return engine::Camera::main()->WorldToScreenPoint({x, y, 0}).xy();
}

// Gravity is off so that the launch alone decides the velocity the tests read. The arrow starts
// inactive, so a test can see aiming switch it on.
const char* kTouchScene = R"({"scene": "Touch", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
    {"name": "Player", "tag": "Player",
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": true},
                    {"type": "Animator", "controller": "Animators/cat"}, {"type": "PlayerStats"}]},
    {"name": "Arrow", "active": false},
    {"name": "Controller", "components": [{"type": "PlayerController", "arrow": "Arrow"}]}
]})";

class TouchControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        // If the scene fails to load, SetUp ends here and GoogleTest skips the test body, whose
        // lookups dereference what Find returns.
        ASSERT_TRUE(h.LoadSceneJson(kTouchScene));
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
        h.Step();
    }
    PlayerController& Controller() {
        return *h.scene().Find("Controller")->GetComponent<PlayerController>();
    }
    engine::Rigidbody2D& Body() {
        return *h.scene().Find("Player")->GetComponent<engine::Rigidbody2D>();
    }
    engine::InputSystem& Input() { return TestPointer::System(); }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(TouchControllerTest, APullHeldLongEnoughLaunchesOppositeToIt) {
    Input().QueueTouchDown(1, Screen(0, 0));
    h.Step(8);  // past the 0.1 s before aiming
    // The pull of 5 is cut to 2, which leaves the anchor at x = -3. When the finger then goes back
    // to -4.5, the distance to that anchor is 1.5.
    Input().QueueTouchMove(1, Screen(-5, 0));
    h.Step();
    EXPECT_NEAR(Controller().force.magnitude(), 2, 1e-3f);
    EXPECT_TRUE(h.scene().Find("Arrow", true)->activeSelf());
    Input().QueueTouchMove(1, Screen(-4.5f, 0));  // 0.5 back: the anchor followed the finger
    h.Step();
    EXPECT_NEAR(Controller().force.magnitude(), 1.5f, 1e-2f);
    // Copied before the release, so the expected velocity does not depend on what the release does
    // to force. A pull of -1.5 in x becomes a velocity of 1.5 * 3.4 = 5.1.
    const engine::Vec3 pull = Controller().force;
    Input().QueueTouchUp(1, Screen(-4.5f, 0));
    h.Step();
    EXPECT_NEAR(Body().velocity().x, -pull.x * 3.4f, 1e-3f);
    EXPECT_NEAR(Body().velocity().y, -pull.y * 3.4f, 1e-3f);
    EXPECT_TRUE(h.scene().Find("Player")->GetComponent<engine::Animator>()->GetBool("jump"));
    EXPECT_FALSE(h.scene().Find("Arrow", true)->activeSelf());
}

TEST_F(TouchControllerTest, AnEarlyMoveDoesNotAim) {
    Input().QueueTouchDown(1, Screen(0, 0));
    h.Step();
    // A single step after the touch is still inside the waiting time, so this move must leave
    // force at zero.
    Input().QueueTouchMove(1, Screen(-1, 0));
    h.Step();
    EXPECT_EQ(Controller().force, engine::Vec3{});
}

TEST_F(TouchControllerTest, OnlyXIsClampedByFacing) {
    Input().QueueTouchDown(1, Screen(0, 0));
    h.Step(8);
    // The finger goes one unit right and one up: x is cut to 0 while y keeps its 1.
    Input().QueueTouchMove(1, Screen(1, 1));
    h.Step();
    EXPECT_NEAR(Controller().force.x, 0, 1e-3f);
    EXPECT_NEAR(Controller().force.y, 1, 1e-3f);
}

TEST_F(TouchControllerTest, ADoubleTapFlipsTheFacing) {
    auto& stats = *h.scene().Find("Player")->GetComponent<PlayerStats>();
    for (int tap = 0; tap < 2; ++tap) {
        Input().QueueTouchDown(1, Screen(0, 0));
        h.Step();
        Input().QueueTouchUp(1, Screen(0, 0));
        h.Step();
    }
    EXPECT_FALSE(stats.faceRight);
}

namespace {

const char* kDragScene = R"({"scene": "Drag", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
    {"name": "Ball", "components": [{"type": "Rigidbody2D", "gravityScale": 0},
                                    {"type": "BoxCollider2D", "size": [1, 1]},
                                    {"type": "DragEvent", "handle": "Handle"}]},
    {"name": "Handle", "position": [3, 3, 0], "components": [{"type": "SpriteRenderer"}]}
]})";

}  // namespace

TEST(DragEventTest, TheHandleShowsThePullAndTheReleaseLaunches) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(kDragScene));
    h.Step();
    EXPECT_FALSE(h.scene().Find("Handle", true)->activeSelf());
    // With d as the handle's distance from the ball, the speed is d * 3.6 * (sqrt(1 + d * d) - 1)
    // / 0.5. A finger at -1 gives d = 0.7 and a speed of about 1.11. A finger at -5 would give
    // 3.5, is cut to 1, and gives about 2.98. The speeds are positive because the ball flies away
    // from the pull.
    struct Case {
        float fingerX;
        float handleX;  // 70 % of the pull, at most the radius
        float speed;
    };
    for (const Case& c : {Case{-1, -0.7f, 0.7f * 3.6f * (std::sqrt(1.49f) - 1) / 0.5f},
                          Case{-5, -1, 3.6f * (std::sqrt(2.0f) - 1) / 0.5f}}) {
        auto& body = *h.scene().Find("Ball")->GetComponent<engine::Rigidbody2D>();
        // The case before has launched the ball, so it is stopped and put back under the press at
        // the origin.
        body.setVelocity({0, 0});
        h.scene().Find("Ball")->transform().setPosition({0, 0, 0});
        TestPointer::Down(Screen(0, 0));
        h.Step();
        TestPointer::Move(Screen(c.fingerX, 0));
        h.Step();
        auto* handle = h.scene().Find("Handle", true);
        EXPECT_TRUE(handle->activeSelf());
        EXPECT_NEAR(handle->transform().position().x, c.handleX, 1e-3f);
        EXPECT_NEAR(handle->transform().position().z, -1, 1e-4f);
        TestPointer::Up();
        h.Step();
        EXPECT_FALSE(handle->activeSelf());
        EXPECT_NEAR(body.velocity().x, c.speed, 1e-2f) << c.fingerX;
        EXPECT_NEAR(body.velocity().y, 0, 1e-3f);
    }
}

TEST(DragEventTest, APressBesideTheBodyOrATapLaunchesNothing) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(kDragScene));
    h.Step();
    auto& drag = *h.scene().Find("Ball")->GetComponent<DragEvent>();
    // The collider is one unit wide around the origin and ends at x = 0.5, so a press at x = 2
    // misses it.
    TestPointer::Down(Screen(2, 0));
    h.Step();
    EXPECT_FALSE(drag.dragging());
    TestPointer::Up();
    h.Step();
    TestPointer::Click(Screen(0, 0));
    h.Step(2);
    EXPECT_EQ(h.scene().Find("Ball")->GetComponent<engine::Rigidbody2D>()->velocity(),
              engine::Vec2{});
}
