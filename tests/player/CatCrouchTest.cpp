#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioNodes.h"
#include "engine/input/TestPointer.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "player/PlayerControllerPerspective.h"

using namespace Brambury;
using engine::TestPointer;

namespace {

// The game's own cat, floating still at the origin (no gravity), so it may always launch.
const char* kScene = R"({"scene": "Crouch", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera"}]},
    {"name": "CameraGroup"},
    {"prefab": "Prefabs/Player/cat", "name": "Player",
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "simulated": true}]},
    {"name": "PlayerManager", "components": [{"type": "PlayerControllerPerspective", "player": "Player",
        "inputEnabled": true, "launchArcRenderer": "Player/Preview"}]},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "playerController": "PlayerManager"}]}
]})";

class CrouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
        h.Step();
    }
    engine::Transform& Dummy() { return h.scene().Find("Player/cat_dummy")->transform(); }
    std::string Picture() {
        const auto& sprite =
            h.scene().Find("Player/cat_dummy")->GetComponent<engine::SpriteRenderer>()->sprite;
        return sprite ? sprite->name : "";
    }
    engine::Rigidbody2D& Body() {
        return *h.scene().Find("Player")->GetComponent<engine::Rigidbody2D>();
    }
    static engine::Vec2 Screen(float x, float y) {
        return engine::Camera::main()->WorldToScreenPoint({x, y, 0}).xy();
    }
    // Presses on the cat and pulls straight left by `pull` units; the second aiming frame
    // scrubs the crouch by the first one's pull.
    void Aim(float pull) {
        TestPointer::Down(Screen(0, 0));
        h.Step();
        TestPointer::Move(Screen(-pull, 0));
        h.Step(2);
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(CrouchTest, TheCatStandsTallAndStaysSoWhileItSits) {
    h.Step(120);  // two seconds in the default state
    EXPECT_NEAR(Dummy().localScale().y, 1, 1e-5f);
    EXPECT_EQ(Picture(), "art/cat/idle");
}

TEST_F(CrouchTest, ThePullSetsHowDeepTheCatCrouches) {
    struct Case {
        float pull;
        float scaleY;  // 1 standing, 0.7 at the longest pull
        const char* picture;
    };
    const Case cases[] = {
        {0.15f, 1 - 0.3f * 0.075f, "art/cat/idle"},  // a faint pull only squashes a little
        {1.0f, 0.85f, "art/cat/crouch"},
        {2.0f, 0.7f, "art/cat/crouch"},
        {5.0f, 0.7f, "art/cat/crouch"},  // the pull stops at 2
    };
    for (const Case& c : cases) {
        Aim(c.pull);
        EXPECT_NEAR(Dummy().localScale().y, c.scaleY, 1e-4f) << c.pull;
        EXPECT_EQ(Picture(), c.picture) << c.pull;
        EXPECT_NEAR(std::abs(Dummy().localScale().x), 1, 1e-5f) << "the facing keeps x";
        h.Step(30);
        EXPECT_NEAR(Dummy().localScale().y, c.scaleY, 1e-4f) << "held while aiming";
        TestPointer::Move(Screen(0, 0));  // back to no pull: the crouch eases off
        h.Step(3);
        TestPointer::Up();
        h.Step();
        Body().setVelocity({0, 0});
        h.Step(10);
    }
}

TEST_F(CrouchTest, TheCrouchFollowsThePullOfTheFrameBefore) {
    TestPointer::Down(Screen(0, 0));
    h.Step();
    TestPointer::Move(Screen(-2, 0));
    h.Step();
    EXPECT_NEAR(Dummy().localScale().y, 1, 1e-4f) << "a pull shows from the next frame on";
    h.Step();
    EXPECT_NEAR(Dummy().localScale().y, 0.7f, 1e-4f);
    TestPointer::Move(Screen(-1, 0));
    h.Step();
    EXPECT_NEAR(Dummy().localScale().y, 0.7f, 1e-4f);
    h.Step();
    EXPECT_NEAR(Dummy().localScale().y, 0.85f, 1e-4f);
    TestPointer::Up();
    h.Step();
}

// The cat's own clips call its hooks, and after every restart the cat crouches and jumps as
// before: "spawn" stays set after a reset, and used to hold the cat in its spawn state for good.
TEST_F(CrouchTest, EveryRestartPlaysTheSpawnOnceWithItsSoundsAndTheCatLaunchesAgain) {
    auto& gm = *h.scene().Find("GameManagerFull")->GetComponent<GameManager>();
    auto& animator = *h.scene().Find("Player")->GetComponent<engine::Animator>();
    engine::GameObject& camera = engine::Camera::main()->gameObject();
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        animator.SetBool("death", true);  // as a deadly touch does
        h.Step(30);
        EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("death"));
        EXPECT_TRUE(engine::AudioNodes::IsPlaying("PlopOut", camera));
        gm.ResetPlayerChar(true);
        h.Step();
        EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("spawn"));
        EXPECT_TRUE(engine::AudioNodes::IsPlaying("PlopIn", camera));
        h.Step(30);
        EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("prep_jump"));
        EXPECT_TRUE(animator.GetBool("spawn"));

        Aim(1.5f);
        EXPECT_EQ(Picture(), "art/cat/crouch");
        TestPointer::Up();
        h.Step(2);
        EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("jump"));
        EXPECT_EQ(Picture(), "art/cat/jump");
        Body().setVelocity({0, 0});
        Body().transform().setPosition({0, 0, 0});
        h.Step(60);
        EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("prep_jump"));
    }
}

TEST_F(CrouchTest, AfterTheLaunchTheCatLandsStanding) {
    Aim(1.5f);
    ASSERT_EQ(Picture(), "art/cat/crouch");
    TestPointer::Up();
    h.Step();
    EXPECT_TRUE(h.scene().Find("Player")->GetComponent<engine::Animator>()->GetBool("jump"));
    EXPECT_EQ(Picture(), "art/cat/jump");  // also for a flat launch, too slow upwards to tilt
    h.Step(10);
    Body().setVelocity({0, 0});  // it comes to rest
    h.Step(120);
    EXPECT_FALSE(h.scene().Find("Player")->GetComponent<engine::Animator>()->GetBool("jump"));
    EXPECT_NEAR(Dummy().localScale().y, 1, 1e-5f);
    EXPECT_EQ(Picture(), "art/cat/idle");
}
