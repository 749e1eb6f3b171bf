// The cat's own sounds, from its prefab: the states of its animator and its contacts.

#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioNodes.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"

namespace {

// The cat above a floor, out of gravity so each test moves it as it needs.
const char* kScene = R"({"scene": "Cat", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera"}]},
    {"name": "Floor", "components": [{"type": "BoxCollider2D", "size": [20, 1]}]},
    {"prefab": "Prefabs/Player/cat", "name": "Player", "position": [0, 3, 0],
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "simulated": true}]}]})";

class CatSounds : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        h.Step();
    }
    void TearDown() override { Brambury::GameManager::gameStarted = false; }
    engine::Animator& Anim() { return *h.scene().Find("Player")->GetComponent<engine::Animator>(); }
    engine::Rigidbody2D& Body() {
        return *h.scene().Find("Player")->GetComponent<engine::Rigidbody2D>();
    }
    bool Playing(const char* node) {
        return engine::AudioNodes::IsPlaying(node, *h.scene().Find("Main Camera"));
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(CatSounds, TheLaunchDeathAndReviveSoundWhenTheirFlagsAreRaised) {
    struct Case {
        const char* flag;
        const char* node;
    };
    for (const Case c :
         {Case{"jump", "Launch"}, Case{"death", "Death"}, Case{"revive", "CatRevive"}}) {
        SCOPED_TRACE(c.flag);
        EXPECT_FALSE(Playing(c.node));
        Anim().SetBool(c.flag, true);
        h.Step();
        EXPECT_TRUE(Playing(c.node));
        Anim().SetBool(c.flag, false);
        h.Step(120);
        EXPECT_FALSE(Playing(c.node));
    }
}

// The drop warning whistles for as long as it holds.
TEST_F(CatSounds, TheDropWarningWhistlesWhileItHolds) {
    Anim().SetBool("pre_death", true);
    h.Step(30);
    EXPECT_TRUE(Playing("FallWarning"));
    Anim().SetBool("pre_death", false);
    h.Step();
    EXPECT_FALSE(Playing("FallWarning")) << "cut as the warning clears";
    Anim().SetBool("pre_death", true);
    h.Step(10);
    Anim().SetBool("death", true);
    h.Step();
    EXPECT_FALSE(Playing("FallWarning")) << "and as the cat dies";
    EXPECT_TRUE(Playing("Death"));
}

// The drop warning comes and goes while the cat is in the air: the launch was one, and stays one.
TEST_F(CatSounds, ACatStillInTheAirIsNotLaunchedAgainWhenItsDropWarningClears) {
    Anim().SetBool("jump", true);
    h.Step(30);
    ASSERT_FALSE(Playing("Launch")) << "the launch sound is short";
    for (int flicker = 0; flicker < 3; ++flicker) {
        Anim().SetBool("pre_death", true);
        h.Step(3);
        Anim().SetBool("pre_death", false);
        h.Step(3);
        EXPECT_TRUE(Anim().GetCurrentAnimatorStateInfo(0).IsName("jump")) << "back in the jump";
        EXPECT_FALSE(Playing("Launch")) << flicker;
    }
}

TEST_F(CatSounds, TheCrouchSoundsOnceAsThePullDeepens) {
    EXPECT_FALSE(Playing("Crouch"));
    Anim().speed = 0;  // as the launch controller scrubs it
    for (const float t : {0.05f, 0.2f, 0.5f, 0.9f}) {
        Anim().Play("prep_jump", 0, t);
        h.Step();
        EXPECT_EQ(Playing("Crouch"), t >= 0.1f) << t;
    }
    h.Step(30);
    EXPECT_FALSE(Playing("Crouch")) << "once, not again while it stays crouched";
}

// A thud where the cat meets something fast enough, from the start press on.
TEST_F(CatSounds, ALandingThudsAfterTheStartAndNotBefore) {
    struct Case {
        bool started;
        float speed;  // straight down onto the floor
        bool thud;
    };
    for (const Case c : {Case{false, 6, false}, Case{true, 6, true}, Case{true, 0.5f, false}}) {
        SCOPED_TRACE(std::to_string(c.started) + " " + std::to_string(c.speed));
        Brambury::GameManager::gameStarted = c.started;
        Body().transform().setPosition({0, 1.3f, 0});  // a little above the floor
        Body().setVelocity({0, -c.speed});
        bool heard = false;
        for (int i = 0; i < 120 && !heard; ++i) {
            h.Step();
            heard = Playing("Landing");
        }
        EXPECT_EQ(heard, c.thud);
        h.Step(30);
        EXPECT_LT(Body().transform().position().y, 1.0f) << "it reached the floor";
    }
}
