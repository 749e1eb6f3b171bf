// The cat's parts together: a launch from the floor, the flight, the landing, another launch.

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/input/TestPointer.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "player/Camera2DFollow.h"
#include "player/PlayerAnimationManager.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"

using namespace Brambury;
using engine::TestPointer;
using State = PlayerAnimationManager::State;

namespace {

// Loads the level from a scene file, starts play and switches the inputs on, so that a test begins
// with a cat at rest on the floor, ready to launch.
class FlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        std::string error;
        ASSERT_TRUE(h.LoadSceneFile(BRAMBURY_TESTS_DIR "/player/data/launch.json", &error))
            << error;
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
        h.scene()
            .Find("PlayerManager")
            ->GetComponent<PlayerControllerPerspective>()
            ->enableInputs();
        h.Step(30);  // settles on the floor
    }
    engine::GameObject& Cat() { return *h.scene().Find("Player"); }
    PlayerStats& Stats() { return *Cat().GetComponent<PlayerStats>(); }
    // Measures the offset from where the cat is now and through the main camera, so the result
    // goes stale once either moves. Ask again for every pointer event.
    engine::Vec2 CatScreen(float dx, float dy) {
        const engine::Vec3 p = Cat().transform().position();
        return engine::Camera::main()->WorldToScreenPoint({p.x + dx, p.y + dy, 0}).xy();
    }
    // Pulls from the cat to 1.6 left and 1.2 below it, a pull of length 2 (1.6² + 1.2² = 4), in
    // five equal moves. A frame runs after every pointer change so that the controller sees them
    // one by one. The cat flies opposite to the pull: up and to the right.
    void Launch() {
        TestPointer::Down(CatScreen(0, 0));
        h.Step();
        for (int i = 0; i < 5; ++i) {
            const float f = static_cast<float>(i + 1) / 5;
            TestPointer::Move(CatScreen(-1.6f * f, -1.2f * f));
            h.Step();
        }
        TestPointer::Up();
        h.Step();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(FlightTest, TheCatFliesLandsAndLaunchesAgainWithTheCameraFollowing) {
    ASSERT_TRUE(Stats().canJump);
    const float startX = Cat().transform().position().x;
    const float cameraStartX = engine::Camera::main()->transform().position().x;
    auto& picture = *h.scene().Find("Player/cat_dummy")->GetComponent<PlayerAnimationManager>();

    Launch();
    // Latches: each one stays true once its condition was seen in some step, since rising and
    // falling are over by the time the cat lies still.
    bool left = false, rose = false, fell = false;
    // canJump was already true before the launch, so it ends the loop only after left has recorded
    // a step without it. The speed limit then waits for any slide to end, and 600 steps bound the
    // wait if the cat never settles.
    for (int i = 0;
         i < 600 && !(left && Stats().canJump &&
                      Cat().GetComponent<engine::Rigidbody2D>()->velocity().magnitude() < 0.1f);
         ++i) {
        h.Step();
        left = left || !Stats().canJump;
        rose = rose || picture.state() == State::JUMPING;
        fell = fell || picture.state() == State::FALLING;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(rose);
    EXPECT_TRUE(fell);
    EXPECT_TRUE(Stats().canJump);
    const float landedX = Cat().transform().position().x;
    EXPECT_GT(landedX, startX + 1);
    ASSERT_TRUE(Stats().lastObstacle);
    EXPECT_EQ(Stats().lastObstacle->name(), "Floor");

    // The second pull starts from the landing place, so it works only if landing gave the right to
    // jump back.
    Launch();
    h.Step(300);
    EXPECT_GT(Cat().transform().position().x, landedX + 1);
    // One entry per launch: a missing entry means a lost launch, an extra one a release that fired
    // twice.
    EXPECT_EQ(engine::Log::CountInRing("Launch: velocity"), 2u);
    EXPECT_GT(engine::Camera::main()->transform().position().x, cameraStartX + 1);
}
