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
    // A crouch pose, and the launch stretch, whose width is the animation's too.
    for (const float width : {1.0f, 1.15f}) {
        SCOPED_TRACE(width);
        h.scene().Find("cat_dummy")->transform().setLocalScale({width, 0.7f, 1});
        Stats().faceRight = false;
        h.Step(3);
        EXPECT_FLOAT_EQ(h.scene().Find("cat_dummy")->transform().localScale().x, -width);
        EXPECT_FLOAT_EQ(h.scene().Find("cat_dummy")->transform().localScale().y, 0.7f);
        Stats().faceRight = true;
        h.Step(3);
        EXPECT_FLOAT_EQ(h.scene().Find("cat_dummy")->transform().localScale().x, width);
    }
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

// Where a revive puts the cat back: the last piece it stood on (grounded, not in flight) of
// which no part is deadly. The last obstacle it was above goes on as before.
TEST_F(PlayerStatsTest, TheLastSafePieceIsTheLastOneStoodOnWithNothingDeadlyInIt) {
    // Tops at -0.6, under the cat's feet (its box reaches down to -0.5, the cast to -0.75); the
    // sofa has a twin far below the cat's flight.
    Load(CatScene(R"(,
    {"name": "Table", "tag": "obstacle", "position": [0, -1.1],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Stove", "tag": "obstacle", "position": [5, -1.1],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}],
     "children": [{"name": "hot_plates", "tag": "obstacle", "position": [0, 0.45],
                   "components": [{"type": "BoxCollider2D", "size": [1.6, 0.1]}, {"type": "RestarterRoom"}]}]},
    {"name": "Cactus", "tag": "obstacle", "position": [10, -1.1],
     "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "RestarterRoom"}]},
    {"name": "BottomLimit", "tag": "obstacle", "position": [15, -1.1],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}, {"type": "RestarterRoom"}]},
    {"name": "Sofa", "tag": "obstacle", "position": [20, -1.1],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Bed", "tag": "obstacle", "position": [25, -5],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}]})"));
    struct Case {
        float x;
        bool grounded;
        const char* above;  // lastObstacle
        const char* safe;   // lastSafeObstacle
    };
    for (const Case& c : {Case{0, true, "Table", "Table"}, Case{5, true, "hot_plates", "Table"},
                          Case{6.3f, true, "Stove", "Table"}, Case{10, true, "Cactus", "Table"},
                          Case{15, true, "BottomLimit", "Table"},
                          Case{25, true, "Bed", "Table"} /* at rest high above it */,
                          Case{20, false, "Sofa", "Table"}, Case{20, true, "Sofa", "Sofa"}}) {
        SCOPED_TRACE(std::to_string(c.x) + (c.grounded ? " standing" : " flying"));
        Cat().transform().setPosition({c.x, 0, 0});
        Feet().falling = !c.grounded;
        Body().setVelocity(c.grounded ? engine::Vec2{0, 0} : engine::Vec2{2, 3});
        // The body follows the moved transform at the first cast of a step: the second one
        // stands there.
        Stats().UpdatePlayerAnimation();
        Stats().UpdatePlayerAnimation();
        ASSERT_TRUE(Stats().lastObstacle);
        EXPECT_EQ(Stats().lastObstacle->name(), c.above);
        ASSERT_NE(Stats().LastSafeObstacle(), nullptr);
        EXPECT_EQ(Stats().LastSafeObstacle()->name(), c.safe);
    }
    // A piece that went back to its pool (a new parent) is no place to revive on.
    h.scene().Find("Sofa")->transform().SetParent(&h.scene().Find("Table")->transform(), true);
    EXPECT_EQ(Stats().LastSafeObstacle(), nullptr);
}

namespace {
// A cat with the game's box and gravity, resting on a pot at the left end of its box while the
// downward cast (narrower than the box) sees the table 3 cm below it, next to a gap, 52 units
// from the origin.
std::string RestingScene(float catX) {
    const std::string x = std::to_string(catX);
    return R"({"scene": "Resting", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Player", "tag": "Player", "position": [)" +
           x + R"(, 1.585],
     "components": [{"type": "Rigidbody2D", "freezeRotation": true},
                    {"type": "BoxCollider2D", "size": [1.1, 0.9], "friction": 0.8},
                    {"type": "Animator", "controller": "Animators/cat"},
                    {"type": "PlayerStats", "groundDetectorObj": "Player/Feet"}],
     "children": [{"name": "Feet", "position": [0, -0.45], "components": [
                      {"type": "BoxCollider2D", "size": [0.8, 0.1], "isTrigger": true},
                      {"type": "GroundDetector"}]},
                  {"name": "cat_dummy"}]},
    {"name": "table", "tag": "obstacle", "position": [52.5, 0],
     "components": [{"type": "BoxCollider2D", "size": [1.6, 0.8], "offset": [0, 0.4]}]},
    {"name": "pot", "tag": "movable", "position": [)" +
           std::to_string(catX - 0.46f) + R"(, 0.8],
     "components": [{"type": "BoxCollider2D", "size": [0.16, 0.335], "offset": [0, 0.1675]}]},
    {"name": "BottomLimit", "tag": "obstacle", "position": [52, 0],
     "components": [{"type": "BoxCollider2D", "size": [60, 1], "offset": [0, -0.5]}]}]})";
}
}  // namespace

// Resting still, the cat logs the obstacle below it once, not a flicker between the table and
// the floor below the gap.
TEST_F(PlayerStatsTest, ACatAtRestNextToAGapLogsItsObstacleOnce) {
    for (float catX = 52.75f; catX < 53.05f; catX += 0.0237f) {
        SCOPED_TRACE(catX);
        engine::Log::ClearRing();
        Load(RestingScene(catX));
        h.Step(60);  // settles
        ASSERT_LT(Body().velocity().magnitude(), 0.1f);
        ASSERT_TRUE(Stats().lastObstacle);
        EXPECT_EQ(Stats().lastObstacle->name(), "table");
        h.Step(180);
        EXPECT_EQ(engine::Log::CountInRing("Ultimo obstáculo"), 1u);
        EXPECT_EQ(Stats().lastObstacle->name(), "table");
    }
}
