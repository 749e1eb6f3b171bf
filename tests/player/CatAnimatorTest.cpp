// The cat's animator controller: its states, bools and the crouch the launch controller scrubs.
// Its states carry the game's sound triggers, so it is loaded with the game's types.

#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

std::string StateOf(const Animator& a) {
    return a.GetCurrentAnimatorStateInfo(0).name;
}

}  // namespace

TEST(CatAnimator, TheControllerLoadsWithItsStatesAndBools) {
    Brambury::RegisterGameComponents();
    std::string error;
    const AnimatorController* controller = AnimatorController::Load("Animators/cat", &error);
    ASSERT_NE(controller, nullptr) << error;
    for (const char* s : {"prep_jump", "jump", "pre_death", "death", "spawn", "revive"})
        EXPECT_GE(controller->layers[0].FindState(s), 0) << s;
    for (const char* p : {"jump", "prep_jump", "pre_death", "death", "spawn", "revive"})
        EXPECT_GE(controller->FindParameter(p), 0) << p;
}

TEST(CatAnimator, StatesFollowTheirBoolsAndTheCrouchScrubs) {
    Brambury::RegisterGameComponents();
    TestHarness h;
    GameObject& player = h.Create("Player");
    GameObject& dummy = h.Create("cat_dummy", &player.transform());
    Animator& a = player.AddComponent<Animator>();
    a.controller = "Animators/cat";
    h.Step();
    EXPECT_EQ(StateOf(a), "prep_jump");

    // Crouching while aiming: the launch controller plays the state at speed 0.
    a.speed = 0;
    a.Play("prep_jump", 0, 0.5f);
    h.Step();
    EXPECT_NEAR(dummy.transform().localScale().y, 0.85f, 1e-5f);
    EXPECT_FLOAT_EQ(dummy.transform().localScale().x, 1);  // facing is left alone
    a.speed = 1;

    for (const char* state : {"jump", "pre_death", "death", "revive"}) {
        a.SetBool(state, true);
        h.Step();
        EXPECT_EQ(StateOf(a), state);
        h.Step(10);
        EXPECT_EQ(StateOf(a), state) << "stays while the bool holds";
        a.SetBool(state, false);
        h.Step();
        EXPECT_EQ(StateOf(a), "prep_jump") << state;
    }

    // A reset after a death or a revive sets "spawn" and leaves it set: the spawn plays once,
    // then hands over, and a launch jumps again.
    for (const char* from : {"death", "revive"}) {
        a.SetBool(from, true);
        h.Step();
        ASSERT_EQ(StateOf(a), from);
        a.SetBool(from, false);
        a.SetBool("spawn", true);
        h.Step();
        EXPECT_EQ(StateOf(a), "spawn") << from;
        h.Step(30);
        EXPECT_EQ(StateOf(a), "prep_jump") << "after " << from << ", though the bool holds";
        h.Step(30);
        EXPECT_EQ(StateOf(a), "prep_jump") << "spawn is not played again";
        a.SetBool("jump", true);
        h.Step();
        EXPECT_EQ(StateOf(a), "jump") << "a launch after the spawn";
        a.SetBool("jump", false);
        h.Step();
        a.SetBool("pre_death", true);  // a drop onto the bottom that ends well
        h.Step();
        a.SetBool("pre_death", false);
        h.Step();
        EXPECT_EQ(StateOf(a), "prep_jump") << "a cleared warning is no spawn";
    }
    a.SetBool("spawn", false);

    // Death outranks a jump still flagged.
    a.SetBool("jump", true);
    h.Step();
    a.SetBool("death", true);
    h.Step();
    EXPECT_EQ(StateOf(a), "death");
    h.Step(5);
    EXPECT_EQ(StateOf(a), "death");
}
