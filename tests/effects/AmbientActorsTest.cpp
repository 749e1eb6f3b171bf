// People who get a fright, the idle figure, drifting clouds, a balloon, a falling picture and
// the drone's follower.

#include <gtest/gtest.h>

#include "effects/CloudMove.h"
#include "effects/Follow.h"
#include "effects/HumanScript.h"
#include "effects/PictureFall.h"
#include "engine/anim/Animator.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

using engine::GameObject;

namespace {

// The component types are registered before each test so that the type names in the scene JSON can
// be resolved. Each test gets a harness of its own, so no scene or clock is carried over to the
// next.
class AmbientActors : public ::testing::Test {
protected:
    void SetUp() override { Brambury::RegisterGameComponents(); }
    engine::testing::TestHarness h;
    // The second argument lets the search reach inactive objects, which the tests need when they
    // switch something off and then on again by name. A name that isn't in the scene would
    // dereference null here, so the names must match the JSON.
    GameObject& Obj(const std::string& name) { return *h.scene().Find(name, true); }
    // Turns seconds into whole frames at 60 per second, rounded to the nearest: 0.35 s gives 21
    // frames and 2.05 s gives 123. The half keeps a float product just under a whole number from
    // losing a frame.
    void Run(float seconds) { h.Step(static_cast<int>(seconds * 60 + 0.5f)); }
};

// A sleeper on a static box, and a weightless cat a little above moved onto and off him.
constexpr const char* kPerson = R"({"scene": "Person", "objects": [
    {"name": "Sleeper", "position": [0, 0], "components": [
        {"type": "BoxCollider2D", "size": [2, 1]},
        {"type": "Animator", "controller": "Animators/sleeper"},
        {"type": "HumanScript"}]},
    {"name": "Player", "tag": "Player", "position": [0, 3], "components": [
        {"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": true},
        {"type": "BoxCollider2D", "size": [0.6, 0.5]}]},
    {"name": "Ball", "position": [5, 3], "components": [
        {"type": "Rigidbody2D", "gravityScale": 0},
        {"type": "BoxCollider2D", "size": [0.5, 0.5]}]}]})";

}  // namespace

// Time runs from the first touch. Contacts start at 0 and 0.6 s and the first ends at 0.3 s, so
// with a delay of two seconds the changes fall due at 2.0 (fright), 2.3 (recovery) and 2.6 s
// (fright). The checks sit between them, at 1.8, 2.15, 2.5 and 2.85 s.
TEST_F(AmbientActors, EachContactOfTheCatGivesAFrightTwoSecondsLaterAndEachEndARecovery) {
    ASSERT_TRUE(h.LoadSceneJson(kPerson));
    auto& cat = Obj("Player").transform();
    auto* animator = Obj("Sleeper").GetComponent<engine::Animator>();
    auto* box = Obj("Sleeper").GetComponent<engine::BoxCollider2D>();
    // The sleeper's box reaches up to 0.5 and the cat's is 0.25 from centre to edge, so they would
    // just meet at 0.75. A height of 0.74 overlaps them by 0.01, enough for a contact.
    const auto touch = [&] { cat.setPosition({0, 0.74f, 0}); };
    const auto leave = [&] { cat.setPosition({0, 3, 0}); };
    h.Step();
    // Something else than the cat: no fright.
    Obj("Ball").transform().setPosition({0, 0.74f, 0});
    // Longer than the two seconds a fright takes, so one wrongly started by the ball would show by
    // now.
    Run(2.5f);
    EXPECT_FALSE(animator->GetBool("susto"));
    // The ball has to leave the spot first, because the cat is about to be put in the same place.
    Obj("Ball").transform().setPosition({5, 3, 0});
    h.Step();

    // Two contacts in quick succession: two frights, two seconds after each start.
    touch();
    Run(0.3f);
    leave();
    Run(0.3f);
    touch();  // 0.6 s after the first
    Run(1.2f);
    EXPECT_FALSE(animator->GetBool("susto")) << "1.8 s after the first contact";
    EXPECT_TRUE(box->enabled());
    // Now at 2.15 s, after the first fright and before the recovery at 2.3 s. A much longer run
    // here would step over the frightened state altogether.
    Run(0.35f);
    EXPECT_TRUE(animator->GetBool("susto")) << "2 s after the first contact";
    EXPECT_FALSE(box->enabled()) << "the cat drops through";
    // The recovery of the first contact's end (2.3 s) comes, then the second contact's fright.
    Run(0.35f);
    EXPECT_FALSE(animator->GetBool("susto"));
    EXPECT_TRUE(box->enabled());
    Run(0.35f);
    EXPECT_TRUE(animator->GetBool("susto")) << "2 s after the second contact";
}

// The flips fall at 2 s and 4 s, and the checks are at 1.9, 2.1 and 4.1 s, a tenth of a second to
// either side, so that a frame more or less doesn't matter.
TEST_F(AmbientActors, TheIdleFigureFlipsUpEveryTwoSeconds) {
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Dude", "objects": [
        {"name": "Dude", "components": [{"type": "Animator", "controller": "Animators/dude"},
                                        {"type": "DudeScript"}]}]})"));
    auto* animator = Obj("Dude").GetComponent<engine::Animator>();
    Run(1.9f);
    EXPECT_FALSE(animator->GetBool("up"));
    Run(0.2f);
    EXPECT_TRUE(animator->GetBool("up"));
    Run(2);
    EXPECT_FALSE(animator->GetBool("up"));
    // Put away and taken out again (a pooled wall): one routine, not two.
    Obj("Dude").SetActive(false);
    Obj("Dude").SetActive(true);
    // Read after the figure is back, so the checks below compare with whatever state it returns
    // in. A routine left over from before would flip at about 6.0 s and the new one at 6.1 s, and
    // by 6.15 s the two would have cancelled out.
    const bool at = animator->GetBool("up");
    Run(2.05f);
    EXPECT_NE(animator->GetBool("up"), at);
    Run(1.0f);
    EXPECT_NE(animator->GetBool("up"), at) << "a second routine would have flipped it back";
}

TEST_F(AmbientActors, ACloudHeadsAwayFromItsSideOfZeroAndDriftsBackAndForth) {
    engine::Random::InitState(21);
    // Notes the first number the engine's generator gives for this seed, then seeds it again. If
    // the clouds drew from that generator, the number taken at the end of the test would be a
    // later one.
    const uint32_t engineNext = engine::Random::NextUInt();
    engine::Random::InitState(21);
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Sky", "objects": [
        {"name": "AtZero", "position": [0, 5], "components": [{"type": "CloudMove"}]},
        {"name": "Right", "position": [3, 6], "components": [{"type": "CloudMove"}]},
        {"name": "Left", "position": [-3, 6], "components": [{"type": "CloudMove", "maxMovement": 2}]}]})"));
    auto& zero = *Obj("AtZero").GetComponent<Brambury::CloudMove>();
    // The default reach is 4. The cloud at 3 heads for -4, while the one at -3 has its reach set
    // to 2 and heads for +2, so the sign follows the starting side and the size follows the field.
    EXPECT_FLOAT_EQ(zero.target(), 4) << "x = 0 is not right of zero: +4 first";
    EXPECT_FLOAT_EQ(Obj("Right").GetComponent<Brambury::CloudMove>()->target(), -4);
    EXPECT_FLOAT_EQ(Obj("Left").GetComponent<Brambury::CloudMove>()->target(), 2);
    // Legs last 40 to 79 s: nothing reaches its end before 40 s, all have by 80 s.
    Run(39.5f);
    EXPECT_LT(Obj("AtZero").transform().localPosition().x, 4);
    EXPECT_FLOAT_EQ(zero.target(), 4);
    // 80.5 s in all, past the longest possible first leg of 79 s, so the target must have changed
    // sign by now.
    Run(41);
    EXPECT_FLOAT_EQ(zero.target(), -4) << "the leg back";
    EXPECT_GT(Obj("AtZero").transform().localPosition().x, -4);
    // The durations come from a stream of their own.
    EXPECT_EQ(engine::Random::NextUInt(), engineNext);
}

TEST_F(AmbientActors, ABalloonFloatsUpAndAPictureFallsForAnyCollider) {
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Room", "objects": [
        {"name": "Balloon", "position": [0, 2], "components": [
            {"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [0.5, 0.5]},
            {"type": "FloatScirpt"}]},
        {"name": "Picture", "position": [10, 5], "components": [
            {"type": "BoxCollider2D", "isTrigger": true, "size": [2, 3]}, {"type": "PictureFall"}],
         "children": [{"name": "frame", "components": [
            {"type": "Rigidbody2D", "simulated": false}, {"type": "BoxCollider2D", "size": [1, 1]}]}]},
        {"name": "Box", "position": [14, 5], "components": [
            {"type": "Rigidbody2D", "gravityScale": 0}, {"type": "BoxCollider2D", "size": [0.4, 0.4]}]}]})"));
    // Checked before any frame is run: the component has already turned gravity round by the time
    // the scene is loaded.
    EXPECT_FLOAT_EQ(Obj("Balloon").GetComponent<engine::Rigidbody2D>()->gravityScale(), -10);
    Run(0.5f);
    EXPECT_GT(Obj("Balloon").transform().position().y, 4) << "up, fast";

    // The reference is kept while the picture is switched off and on below, which works because
    // the same object is reused and not created anew.
    auto& frame = Obj("frame");
    // A second with nothing near. The trigger spans x from 9 to 11 and the box waits at 14, so the
    // frame must stay where it is, its body not simulated.
    Run(1);
    EXPECT_FLOAT_EQ(frame.transform().position().y, 5) << "hangs still";
    // An untagged box passing: it falls all the same.
    Obj("Box").transform().setPosition({10.5f, 5, 0});
    Run(0.5f);
    EXPECT_TRUE(frame.GetComponent<engine::Rigidbody2D>()->simulated());
    EXPECT_LT(frame.transform().position().y, 4.5f);
    // Taken out again (a pooled wall): back on its nail.
    Obj("Box").transform().setPosition({14, 5, 0});
    // The box is moved out of the trigger before this. Were it still inside when the picture
    // returns, it could set off a second fall and hide whether the frame was put back.
    Obj("Picture").SetActive(false);
    Obj("Picture").SetActive(true);
    Run(0.5f);
    EXPECT_FALSE(frame.GetComponent<engine::Rigidbody2D>()->simulated());
    EXPECT_FLOAT_EQ(frame.transform().position().y, 5);
}

// With a delay of 1 the move from the origin to (4, 2) takes one second. It is looked at halfway,
// just after the end at 1.1 s, and again at 3.1 s. The last two compare exactly, so the follower
// must land on the target itself and not merely come close to it.
TEST_F(AmbientActors, AFollowerOfAStillTargetMakesOneMoveAndStaysThere) {
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Drone", "objects": [
        {"name": "Anchor", "position": [4, 2]},
        {"name": "Drone", "components": [{"type": "Follow", "target": "Anchor", "delay": 1}]}]})"));
    Run(0.5f);
    const float halfway = Obj("Drone").transform().position().x;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 4);
    Run(0.6f);
    EXPECT_EQ(Obj("Drone").transform().position(), (engine::Vec3{4, 2, 0}));
    Run(2);
    EXPECT_EQ(Obj("Drone").transform().position(), (engine::Vec3{4, 2, 0}));
}
