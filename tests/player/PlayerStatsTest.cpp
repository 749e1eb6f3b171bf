#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "player/GroundDetector.h"
#include "player/PlayerStats.h"

using namespace Brambury;

namespace {

// The cat floats (no gravity) so each test sets its velocity; "Below" and "Feet" are placed
// by each test.
std::string CatScene(const std::string& below, const std::string& feetBelow = "[0, -0.55]") {
    return R"({"scene": "Cat", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Player", "tag": "Player", "position": [0, 0],
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": true},
                    {"type": "BoxCollider2D", "size": [0.8, 1]},
                    {"type": "Animator", "controller": "Animators/cat"},
                    {"type": "PlayerStats", "groundDetectorObj": "Player/Feet"}],
     "children": [{"name": "Feet", "position": )" +
           feetBelow +
           R"(, "components": [{"type": "BoxCollider2D", "size": [0.6, 0.1], "isTrigger": true},
                                   {"type": "GroundDetector"}]},
                  {"name": "cat_dummy"}]}
    )" + below +
           R"(]})";
}

class Listener : public engine::Component {
public:
    int heard = 0;
    void Hear() { ++heard; }
};

class PlayerStatsTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterGameComponents(); }
    void Load(const std::string& scene) {
        ASSERT_TRUE(h.LoadSceneJson(scene));
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
    }
    engine::GameObject& Cat() { return *h.scene().Find("Player"); }
    PlayerStats& Stats() { return *Cat().GetComponent<PlayerStats>(); }
    engine::Rigidbody2D& Body() { return *Cat().GetComponent<engine::Rigidbody2D>(); }
    engine::Animator& Anim() { return *Cat().GetComponent<engine::Animator>(); }
    GroundDetector& Feet() {
        return *h.scene().Find("Player/Feet")->GetComponent<GroundDetector>();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(PlayerStatsTest, InitRaisesPlayerStartedOnEveryStartOfPlay) {
    ASSERT_TRUE(h.LoadSceneJson(CatScene("")));
    auto& listener = h.Create("Listener").AddComponent<Listener>();
    EventManager::StartListening("PLAYER_STARTED", &listener, &Listener::Hear);
    h.Step();
    EXPECT_FALSE(Stats().initiated);
    EventManager::TriggerEvent("GAME_PLAY_STARTED");
    EXPECT_TRUE(Stats().initiated);
    EXPECT_EQ(listener.heard, 1);
    EventManager::TriggerEvent("GAME_PLAY_STARTED");
    EXPECT_EQ(listener.heard, 2);
}

TEST_F(PlayerStatsTest, NothingIsUpdatedBeforeInit) {
    ASSERT_TRUE(h.LoadSceneJson(CatScene("")));
    h.Step(10);
    EXPECT_FALSE(Stats().canJump);  // at rest, but the update has not begun
}

TEST_F(PlayerStatsTest, AStillCatCountsAsLandedWithAnEmptyFootTrigger) {
    Load(CatScene(""));
    Feet().falling = true;
    Anim().SetBool("pre_death", true);
    Stats().UpdatePlayerAnimation();
    EXPECT_TRUE(Stats().canJump);
    EXPECT_FALSE(Anim().GetBool("pre_death"));
}

TEST_F(PlayerStatsTest, AMovingCatWithAnEmptyFootTriggerMayNotJump) {
    Load(CatScene(""));
    Feet().falling = true;
    Body().setVelocity({0, 3});
    Stats().UpdatePlayerAnimation();
    EXPECT_FALSE(Stats().canJump);
    EXPECT_FLOAT_EQ(Stats().canJumpDelay, 0);
}

TEST_F(PlayerStatsTest, TheLaunchAnimationEndsAfterMoreThanAFortiethOfASecondStill) {
    Load(CatScene(""));
    Anim().SetBool("jump", true);
    Stats().UpdatePlayerAnimation();  // grounded for 0 s before, 0.02 s after
    Stats().UpdatePlayerAnimation();  // 0.02 s: not yet
    EXPECT_TRUE(Anim().GetBool("jump"));
    Stats().UpdatePlayerAnimation();  // 0.04 s
    EXPECT_FALSE(Anim().GetBool("jump"));
}

TEST_F(PlayerStatsTest, LeavingOneOfTwoFloorsCountsAsFalling) {
    // The feet overlap both floors (the body itself floats just above them); the cat slides
    // right off the left one.
    Load(CatScene(R"(,
    {"name": "FloorA", "position": [-0.5, -0.65], "components": [{"type": "BoxCollider2D", "size": [1, 0.2]}]},
    {"name": "FloorB", "position": [0.6, -0.65], "components": [{"type": "BoxCollider2D", "size": [1, 0.2]}]})",
                  "[0, -0.55]"));
    h.Step(3);
    EXPECT_FALSE(Feet().falling);
    EXPECT_TRUE(Stats().canJump);
    Body().setVelocity({1, 0});
    for (int i = 0; i < 60 && !Feet().falling; ++i)
        h.Step();
    EXPECT_TRUE(Feet().falling);
    h.Step(2);  // the exit came after the last step's update
    EXPECT_TRUE(Feet().falling);
    EXPECT_FALSE(Stats().canJump);
    EXPECT_LT(Cat().transform().position().x, 0.8f);  // the feet still over FloorB
}

TEST_F(PlayerStatsTest, FacingMirrorsThePictureEveryStepKeepingItsPose) {
    Load(CatScene(""));
    Anim().setEnabled(false);
    h.scene().Find("cat_dummy")->transform().setLocalScale({1, 0.7f, 1});  // a crouch pose
    Stats().faceRight = false;
    h.Step(3);
    EXPECT_FLOAT_EQ(h.scene().Find("cat_dummy")->transform().localScale().x, -1);
    EXPECT_FLOAT_EQ(h.scene().Find("cat_dummy")->transform().localScale().y, 0.7f);
    Stats().faceRight = true;
    h.Step(3);
    EXPECT_FLOAT_EQ(h.scene().Find("cat_dummy")->transform().localScale().x, 1);
}

TEST_F(PlayerStatsTest, AStraightDropOntoTheBottomWarnsUntilTheCatDriftsSideways) {
    Load(CatScene(R"(,
    {"name": "BottomLimit", "tag": "obstacle", "position": [0, -10],
     "components": [{"type": "BoxCollider2D", "size": [40, 1]}]})"));
    Feet().falling = true;
    struct Case {
        engine::Vec2 velocity;
        bool warned;
    };
    for (const Case& c :
         {Case{{0, -3}, true}, Case{{0.19f, -3}, true}, Case{{-0.19f, -3}, true},
          Case{{0.2f, -3}, false}, Case{{-0.2f, -3}, false}, Case{{0.5f, -3}, false}}) {
        Body().setVelocity(c.velocity);
        Stats().UpdatePlayerAnimation();
        EXPECT_EQ(Anim().GetBool("pre_death"), c.warned) << c.velocity.x;
    }
}

TEST_F(PlayerStatsTest, TheBottomWarningNeedsTheBottomToBeAnObstacle) {
    Load(CatScene(R"(,
    {"name": "BottomLimit", "position": [0, -10],
     "components": [{"type": "BoxCollider2D", "size": [40, 1]}]})"));
    Feet().falling = true;
    Body().setVelocity({0, -3});
    Stats().UpdatePlayerAnimation();
    EXPECT_FALSE(Anim().GetBool("pre_death"));
}

TEST_F(PlayerStatsTest, EachNewObstacleBelowIsRememberedAndLoggedOnce) {
    Load(CatScene(R"(,
    {"name": "Sofa", "tag": "obstacle", "position": [0, -3],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Table", "tag": "obstacle", "position": [5, -3],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Rug", "position": [10, -3], "components": [{"type": "BoxCollider2D", "size": [2, 1]}]})"));
    for (int i = 0; i < 5; ++i)
        Stats().UpdatePlayerAnimation();
    ASSERT_TRUE(Stats().lastObstacle);
    EXPECT_EQ(Stats().lastObstacle->name(), "Sofa");
    EXPECT_EQ(engine::Log::CountInRing("Ultimo obstáculo: Sofa"), 1u);
    Cat().transform().setPosition({5, 0, 0});
    Stats().UpdatePlayerAnimation();
    Cat().transform().setPosition({10, 0, 0});
    Stats().UpdatePlayerAnimation();  // not an obstacle: kept
    EXPECT_EQ(Stats().lastObstacle->name(), "Table");
    EXPECT_EQ(engine::Log::CountInRing("Ultimo obstáculo: Table"), 1u);
    EXPECT_EQ(engine::Log::CountInRing("Ultimo obstáculo"), 2u);
}
