/*
 * Drives the controller with a simulated pointer and checks how a pull becomes an aim, a crouch, a
 * preview, a camera zoom and finally a velocity. Screen turns points of the play plane into
 * pointer positions, and Press, Drag and Release each make one pointer change and run one frame.
 * The pull is the finger's offset from an anchor that starts at the press and shifts when the pull
 * is clamped. The body leaves with 3.4 times the pull, in the opposite direction. SetUp must start
 * play first, because the controller's references and the cat's right to jump come from there.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/input/TestPointer.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "player/Camera2DFollow.h"
#include "player/LaunchArcRenderer.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"

using namespace Brambury;
using engine::TestPointer;

namespace {

// The cat floats at the origin (no gravity, no foot trigger): it may launch only while it is
// exactly still, which each test controls through its velocity.
const char* kScene = R"({"scene": "Launch", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera"}, {"type": "Camera2DFollow", "enabled": false, "target": "Player"}]},
    {"name": "CameraGroup"},
    {"name": "Player", "tag": "Player",
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": true},
                    {"type": "Animator", "controller": "Animators/cat"},
                    {"type": "PlayerStats"}],
     "children": [{"name": "Preview", "components": [{"type": "LineRenderer"}, {"type": "LaunchArcRenderer"}]}]},
    {"name": "Cloud1", "tag": "cloud"}, {"name": "Cloud2", "tag": "cloud"},
    {"name": "PlayerManager", "components": [{"type": "PlayerControllerPerspective", "player": "Player",
        "inputEnabled": true, "launchArcRenderer": "Player/Preview"}]}
]})";

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        EventManager::TriggerEvent("GAME_PLAY_STARTED");  // the cat, then the controller
        // PlayerStats gets its first update here and finds the still cat landed; until then
        // canJump is false and a press would be refused.
        h.Step();
    }
    PlayerControllerPerspective& Controller() {
        return *h.scene().Find("PlayerManager")->GetComponent<PlayerControllerPerspective>();
    }
    engine::Rigidbody2D& Body() {
        return *h.scene().Find("Player")->GetComponent<engine::Rigidbody2D>();
    }
    engine::Animator& Anim() { return *h.scene().Find("Player")->GetComponent<engine::Animator>(); }
    // The screen point over a world point of the play plane.
    static engine::Vec2 Screen(float x, float y) {
        // Valid for points at z = 0 and for the camera's present position. The follow component
        // starts disabled in this scene, so the view stays put while a test drags.
        return engine::Camera::main()->WorldToScreenPoint({x, y, 0}).xy();
    }
    void Press(float x, float y) {
        TestPointer::Down(Screen(x, y));
        h.Step();
    }
    void Drag(float x, float y) {
        TestPointer::Move(Screen(x, y));
        h.Step();
    }
    void Release() {
        TestPointer::Up();
        h.Step();
    }
    engine::testing::TestHarness h;
};

}  // namespace

// The event in SetUp has already run the controller's init, so the test only looks at the result.
// The marker has to start inactive, as no pull exists yet.
TEST_F(LaunchTest, InitMakesAnInactiveMarkerAndFindsTheCameraGroup) {
    ASSERT_TRUE(Controller().arrow);
    EXPECT_FALSE(Controller().arrow->activeSelf());
    EXPECT_TRUE(Controller().cameraGroup);
    EXPECT_TRUE(Controller().playerBody);
    EXPECT_TRUE(Controller().playerAnimator);
}

TEST_F(LaunchTest, APullStopsAtTheLongestAndAMoveBackShortensItAtOnce) {
    Press(0, 0);
    Drag(-5, 0);
    // The finger is 5 away but the pull is held at 2, which carries the anchor along to x = -3.
    EXPECT_NEAR(Controller().force.x, -2, 1e-3f);
    EXPECT_NEAR(Controller().force.y, 0, 1e-3f);
    EXPECT_NEAR(Controller().arrow->transform().position().x, -2, 1e-3f);
    EXPECT_TRUE(Controller().arrow->activeSelf());
    // Measured from the shifted anchor, -4 - (-3) = -1. With the anchor still at the press point
    // the pull would be -4, clamped to 2, and the move back would show no effect.
    Drag(-4, 0);
    EXPECT_NEAR(Controller().force.x, -1, 1e-3f);
    EXPECT_NEAR(Controller().launchForce.x, -3.4f, 1e-3f);
    EXPECT_NEAR(Controller().launchAngle, 0, 1e-2f);  // the marker points at the cat: +x
}

TEST_F(LaunchTest, FacingRightThePullPointStaysLeftOfAndBelowTheCat) {
    struct Case {
        engine::Vec2 finger, pull;
    };
    // A component that points right or up is cut to 0 while the other one is kept, so (-1, 1)
    // gives (-1, 0) and (1, 1) gives no pull at all.
    for (const Case& c : {Case{{1, 1}, {0, 0}}, Case{{-1, 1}, {-1, 0}}, Case{{1, -1}, {0, -1}},
                          Case{{-1, -1}, {-1, -1}}}) {
        Press(0, 0);
        Drag(c.finger.x, c.finger.y);
        EXPECT_NEAR(Controller().force.x, c.pull.x, 1e-3f) << c.finger.x << "," << c.finger.y;
        EXPECT_NEAR(Controller().force.y, c.pull.y, 1e-3f) << c.finger.x << "," << c.finger.y;
        EXPECT_NEAR(Controller().launchForce.x, c.pull.x * 3.4f, 1e-3f);
        EXPECT_NEAR(Controller().launchForce.y, c.pull.y * 3.4f, 1e-3f);
        Release();
        // The release has set the cat moving, and a moving cat refuses the next press. Stopping it
        // makes the cases independent of each other.
        Body().setVelocity({0, 0});
    }
}

TEST_F(LaunchTest, TheAnchorAbsorbsWhatTheFacingClampRemoves) {
    Press(0, 0);
    Drag(1, 1);  // clamped to the cat: the anchor moves to (1, 1)
    Drag(0, 0);  // so coming back is already a pull
    // The finger is back at the press point, yet the pull is 0 - 1 = -1 on both axes.
    EXPECT_NEAR(Controller().force.x, -1, 1e-3f);
    EXPECT_NEAR(Controller().force.y, -1, 1e-3f);
}

TEST_F(LaunchTest, AReleaseLaunchesOppositeToThePullAndPlaysTheJump) {
    Press(0, 0);
    Drag(-1, -0.5f);
    Drag(-1, -0.5f);
    Release();
    // The pull (-1, -0.5) times -3.4 gives (3.4, 1.7).
    EXPECT_NEAR(Body().velocity().x, 3.4f, 1e-3f);
    EXPECT_NEAR(Body().velocity().y, 1.7f, 1e-3f);
    EXPECT_TRUE(Anim().GetBool("jump"));
    EXPECT_FLOAT_EQ(Anim().speed, 1);
    EXPECT_FALSE(Controller().prepared);
    EXPECT_FALSE(Controller().arrow->activeSelf());
    // A finished launch leaves no force behind; a stale one would keep the preview showing an arc.
    EXPECT_EQ(Controller().launchForce, engine::Vec3{});
    EXPECT_TRUE(engine::Log::RingContains("Launch: velocity (3.400, 1.700)"));
}

TEST_F(LaunchTest, ATinyPullLaunchesSlowlyWithoutTheJumpOrTheCrouch) {
    // Calls the controller's steps directly instead of going through the pointer. PrepareShoot
    // takes screen coordinates, while AimShoot takes a point of the play plane.
    Controller().PrepareShoot({640, 360, 0});  // the screen centre: the anchor at the origin
    for (int i = 0; i < 3; ++i)
        Controller().AimShoot({-0.1f, 0, 0});
    EXPECT_FLOAT_EQ(Anim().speed, 1);  // the crouch was never frozen
    Controller().Shoot();
    // 0.1 × 3.4 = 0.34: the velocity is applied even though the pull is too short for the jump
    // animation.
    EXPECT_NEAR(Body().velocity().x, 0.34f, 1e-4f);
    EXPECT_NEAR(Body().velocity().y, 0, 1e-6f);
    EXPECT_FALSE(Anim().GetBool("jump"));
}

TEST_F(LaunchTest, AFullPullFreezesTheFullCrouch) {
    Press(0, 0);
    Drag(-3, 0);
    Drag(-3, 0);
    // Speed 0 stops the animator on the crouch pose, and preparePosition 1 stands for the longest
    // pull: the finger at 3 is beyond the limit of 2.
    EXPECT_FLOAT_EQ(Anim().speed, 0);
    EXPECT_NEAR(Controller().preparePosition, 1, 1e-3f);
    // This frame runs with the animator stopped, so a normalized time still at 1 afterwards shows
    // that the pose is held.
    h.Step();
    const engine::AnimatorStateInfo state = Anim().GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(state.IsName("prep_jump"));
    EXPECT_NEAR(state.normalizedTime, 1, 1e-3f);
}

TEST_F(LaunchTest, ATapStopsTheCatWithoutAJump) {
    // Creeping slower than the rest speed: it counts as landed, so input is taken, yet it moves.
    Body().setVelocity({0.05f, 0});
    h.Step(2);
    ASSERT_TRUE(h.scene().Find("Player")->GetComponent<PlayerStats>()->canJump);
    // Without any motion left here, the final check for zero velocity would pass even if the tap
    // did nothing.
    ASSERT_NE(Body().velocity(), engine::Vec2{});
    // The cat has drifted from the origin by now, so the click aims at its current x.
    TestPointer::Click(Screen(Body().position().x, 0));
    h.Step(2);
    EXPECT_EQ(Body().velocity(), engine::Vec2{});
    EXPECT_FALSE(Anim().GetBool("jump"));
    EXPECT_FALSE(Controller().prepared);
}

TEST_F(LaunchTest, WhileTheCatFliesPressesAreLostAndADragIsFrozen) {
    Body().setVelocity({0, 3});
    // Gives PlayerStats time to notice the motion and withdraw canJump before the press arrives.
    h.Step(2);
    Press(0, 0);
    EXPECT_FALSE(Controller().prepared);
    Body().setVelocity({0, 0});
    h.Step(3);  // held since a refused frame: no drag
    EXPECT_FALSE(Controller().prepared);
    // The refused press has to end first; only a new one can start a drag.
    Release();

    Press(0, 0);
    Drag(-1, 0);
    ASSERT_NEAR(Controller().force.x, -1, 1e-3f);
    Body().setVelocity({0, 3});
    h.Step(2);
    // Both the longer pull and the release happen in flight. Neither may take effect yet, so the
    // force below is still the -1 aimed before.
    Drag(-2, -1);
    Release();
    h.Step(3);
    EXPECT_NEAR(Controller().force.x, -1, 1e-3f);  // no aim, no release while it flies
    EXPECT_TRUE(Controller().prepared);
    EXPECT_NEAR(Body().velocity().y, 3, 1e-4f);
    // Once the cat is still, the next accepted frame finds the pointer up with a drag still
    // prepared, and launches with the frozen pull: 1 × 3.4.
    Body().setVelocity({0, 0});
    h.Step();
    EXPECT_FALSE(Controller().prepared);
    EXPECT_NEAR(Body().velocity().x, 3.4f, 1e-3f);
}

TEST_F(LaunchTest, AReleaseWhileInputIsOffLaunchesOnTheFirstAcceptedFrame) {
    Press(0, 0);
    Drag(-1, 0);
    // Set between the drag and the release, so the controller does not handle the release in the
    // frame where it happens. The drag stays prepared until input is accepted again.
    Controller().inputEnabled = false;
    Release();
    h.Step(5);
    EXPECT_EQ(Body().velocity(), engine::Vec2{});
    Controller().SetInputEnabled(true);
    h.Step();
    EXPECT_NEAR(Body().velocity().x, 3.4f, 1e-3f);
}

TEST_F(LaunchTest, APressOnTheInterfaceStartsNoDrag) {
    engine::InstallInterface(h.engine());
    engine::GameObject& canvas = h.Create("Canvas");
    canvas.AddComponent<engine::Canvas>();
    engine::GameObject& button = h.Create("Button", &canvas.transform());
    auto& rect = button.AddComponent<engine::RectTransform>();
    // Anchors at opposite corners with no extra size stretch the button over the whole canvas, so
    // a press on the cat lands on the interface as well.
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    button.AddComponent<engine::Image>();
    h.Step();
    Press(0, 0);
    EXPECT_FALSE(Controller().prepared);
}

TEST_F(LaunchTest, ThePreviewIsFedEveryFrame) {
    auto& line = *h.scene().Find("Player/Preview")->GetComponent<engine::LineRenderer>();
    // All 11 points exist before any press, because the preview is also drawn when there is
    // nothing to show.
    EXPECT_EQ(line.positionCount(), 11);
    Press(0, 0);
    Drag(-1, -1);
    Drag(-1, -1);
    EXPECT_TRUE(Controller().showTrajectory);
    // The pull (-1, -1) launches towards (1, 1), which is 45 degrees.
    EXPECT_NEAR(Controller().launchAngle, 45, 1e-2f);
    EXPECT_GT(line.GetPosition(10).x, 0.5f);
    Release();
    // Hiding the arc keeps the points and moves them to the origin, so the count stays the same
    // and the last point shows whether it is hidden.
    EXPECT_EQ(line.GetPosition(10), engine::Vec3{});
}

TEST_F(LaunchTest, TheZoomMovesTheCameraGroupWithThePull) {
    Controller().enableZoomOut = true;
    Press(0, 0);
    // The group eases towards its target over many frames, and 60 of them bring it within 0.01.
    // The pull is at its limit, so x = 2 and z = -5 are the values of a full zoom.
    for (int i = 0; i < 60; ++i)
        Drag(-3, 0);
    const engine::Vec3 zoomed = h.scene().Find("CameraGroup")->transform().localPosition();
    EXPECT_NEAR(zoomed.x, 2, 1e-2f);
    EXPECT_NEAR(zoomed.z, -5, 1e-2f);
    Release();
    // The way back takes time too, and it starts only after the release.
    h.Step(70);
    EXPECT_NEAR(h.scene().Find("CameraGroup")->transform().localPosition().z, 0, 1e-3f);
}

TEST_F(LaunchTest, EnableInputsSwitchesOnTheFollowAndClearsTheClouds) {
    // The scene begins with input on, so it is switched off here to show that enableInputs turns
    // it on. The camera follow is already disabled in the scene.
    Controller().inputEnabled = false;
    Controller().enableInputs();
    h.Step();
    EXPECT_TRUE(Controller().inputEnabled);
    EXPECT_TRUE(h.scene().Find("Main Camera")->GetComponent<Camera2DFollow>()->enabled());
    EXPECT_EQ(h.scene().FindAllWithTag("cloud").size(), 0u);
}

TEST_F(LaunchTest, EveryStartOfPlayLeavesOneMarkerAndNoPendingDrag) {
    Press(0, 0);
    Drag(-1, 0);
    // SetUp has already caused this event once, so this is a second start of play, arriving in the
    // middle of a drag.
    EventManager::TriggerEvent("PLAYER_STARTED");
    EXPECT_FALSE(Controller().prepared);
    EXPECT_FALSE(Controller().showTrajectory);
    h.Step();
    size_t markers = 0;
    // Adds 1 for every object named arrow. The count is taken after a frame, and 1 means that the
    // second init did not leave the first marker beside its own.
    h.scene().ForEachObject([&](engine::GameObject& go) { markers += go.name() == "arrow"; });
    EXPECT_EQ(markers, 1u);
}
