/*
 * Checks how the cat's vertical speed chooses a state, and how that state sets the sprite and the
 * tilt of the picture. The body sits on the parent object and the picture on its child, so Fly
 * sets the parent's velocity and then has the manager select a state. The tilt moves only when
 * FixedUpdate is called, so each such call in a test is one step of the interpolation. The last
 * test sends animation events to the picture and checks that they are answered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/AnimationEvents.h"
#include "engine/core/Log.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "player/PlayerAnimationEvents.h"
#include "player/PlayerAnimationManager.h"

using namespace Brambury;
using State = PlayerAnimationManager::State;

namespace {

const char* kScene = R"({"scene": "Tilt", "objects": [
    {"name": "Cat", "components": [{"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": true}],
     "children": [{"name": "Picture", "components": [{"type": "SpriteRenderer"},
                                                    {"type": "PlayerAnimationManager"},
                                                    {"type": "PlayerAnimationEvents"}]}]}]})";

// Signed tilt about z in degrees.
float Tilt(const engine::Transform& t) {
    // Euler angles may come back as 0 to 360, so a tilt of -20 read as 340 becomes 340 - 360 =
    // -20.
    const float z = t.eulerAngles().z;
    return z > 180 ? z - 360 : z;
}

// Drives the component by hand (no frames run): Update selects, FixedUpdate interpolates.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        auto white = engine::Texture2D::White();
        // Three sprites are created separately, although they share one texture, so that a test
        // can tell which of them the renderer was given.
        Manager().jumping = engine::Sprite::Create(white, {0, 0, 1, 1});
        Manager().falling = engine::Sprite::Create(white, {0, 0, 1, 1});
        Manager().idle = engine::Sprite::Create(white, {0, 0, 1, 1});
    }
    engine::GameObject& Picture() { return *h.scene().Find("Cat/Picture"); }
    PlayerAnimationManager& Manager() { return *Picture().GetComponent<PlayerAnimationManager>(); }
    engine::SpriteRenderer& Renderer() { return *Picture().GetComponent<engine::SpriteRenderer>(); }
    // Runs one selection for the given vertical speed. No physics step follows, so the speed is
    // exactly the one passed in and the tilt does not move yet.
    void Fly(float vy) {
        h.scene().Find("Cat")->GetComponent<engine::Rigidbody2D>()->setVelocity({0, vy});
        Manager().Update();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(AnimationTest, TheVerticalSpeedPicksTheStateStrictly) {
    struct Case {
        float vy;
        State state;
    };
    // The limits themselves belong to idle: 1.01 is a jump and 1 is not, and the same holds
    // downwards at -1.01 and -1.
    for (const Case& c : {Case{1.01f, State::JUMPING}, Case{1, State::IDLE}, Case{0, State::IDLE},
                          Case{-1, State::IDLE}, Case{-1.01f, State::FALLING}}) {
        Fly(c.vy);
        EXPECT_EQ(Manager().state(), c.state) << c.vy;
    }
}

TEST_F(AnimationTest, EachStateShowsItsPicture) {
    Fly(3);
    EXPECT_EQ(Renderer().sprite, Manager().jumping);
    Fly(-3);
    EXPECT_EQ(Renderer().sprite, Manager().falling);
    Fly(0);
    EXPECT_EQ(Renderer().sprite, Manager().idle);
}

// With no state chosen yet there is no tilt to aim for. The step must still leave a unit
// quaternion, whose dot product with itself is 1, and no rotation.
TEST_F(AnimationTest, AStepBeforeTheFirstSelectionKeepsTheRotationValid) {
    Manager().FixedUpdate();
    const engine::Quat q = Picture().transform().rotation();
    EXPECT_NEAR(engine::Quat::Dot(q, q), 1, 1e-5f);
    EXPECT_NEAR(Tilt(Picture().transform()), 0, 1e-4f);
}

TEST_F(AnimationTest, TheTiltIsReachedInFiveStepsAndTheReturnSpeedsUp) {
    Fly(3);
    // From level to 20 degrees in fifths is 4 degrees a step. The sixth value repeats 20 because
    // the tilt holds once it has arrived.
    for (float expected : {4.f, 8.f, 12.f, 16.f, 20.f, 20.f}) {
        Manager().FixedUpdate();
        EXPECT_NEAR(Tilt(Picture().transform()), expected, 1e-3f);
    }
    Fly(0);
    // The way back interpolates from the current tilt rather than from a fixed start, with a
    // fraction that grows by a fifth each step: 20 × 0.8 = 16, then × 0.6 = 9.6, × 0.4 = 3.84, ×
    // 0.2 = 0.768, and at last 0.
    for (float remaining : {0.8f, 0.48f, 0.192f, 0.0384f, 0.f}) {
        Manager().FixedUpdate();
        EXPECT_NEAR(Tilt(Picture().transform()), 20 * remaining, 1e-3f);
    }
}

TEST_F(AnimationTest, AnUnchangedStateDoesNotRestartTheTilt) {
    Fly(3);
    Manager().FixedUpdate();
    Manager().FixedUpdate();
    // Clearing the sprite makes a repeated assignment visible: if the next Update set the picture
    // again, it would no longer be null.
    Renderer().sprite = nullptr;
    Fly(4);  // still jumping: no new picture, no reset
    EXPECT_EQ(Renderer().sprite, nullptr);
    Manager().FixedUpdate();
    // The third step of 4 degrees. A restart on the second Fly would have broken this even
    // progress.
    EXPECT_NEAR(Tilt(Picture().transform()), 12, 1e-3f);
}

TEST_F(AnimationTest, FromJumpingStraightToFallingTheTiltGoesFromWhereItWas) {
    Fly(3);
    Manager().FixedUpdate();
    Manager().FixedUpdate();  // 8 degrees up
    Fly(-3);
    Manager().FixedUpdate();  // a fifth of the way from +8 to -20
    // The distance from +8 to -20 is 28 degrees, a fifth of it is 5.6, and so the tilt stands at
    // 2.4. Four more steps complete the five and reach -20.
    EXPECT_NEAR(Tilt(Picture().transform()), 8 - 28 * 0.2f, 1e-3f);
    for (int i = 0; i < 4; ++i)
        Manager().FixedUpdate();
    EXPECT_NEAR(Tilt(Picture().transform()), -20, 1e-3f);
}

// The game's cat calls these from its clips: CrouchTest.EveryRestartPlaysTheSpawnOnce...
TEST_F(AnimationTest, TheEventHooksAnswerTheirNames) {
    engine::AnimationEvent print;
    print.operation = "PrintFloat";
    print.floatParameter = 1.5f;
    EXPECT_EQ(engine::AnimationEvents::Send(Picture(), print), 1);
    EXPECT_TRUE(engine::Log::RingContains("PrintFloat is called with a value of 1.5"));
    for (const char* sound : {"PlayPlopInFx", "PlayPlopOutFx"}) {
        engine::AnimationEvent e;
        e.operation = sound;
        EXPECT_EQ(engine::AnimationEvents::Send(Picture(), e), 1) << sound;  // no node: silent
    }
}
