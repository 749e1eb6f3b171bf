/*
 * Drops a cat or a breakable onto a hot plate and checks what the contact does to it. HazardScene
 * supplies the fixed part of the scene and the caller adds whatever falls. A cat's death shows in
 * several places at once: its body, its animator, the controller's input and the objects tagged
 * "flying". The cat is affected only during a started run, which is held in a static flag shared
 * by every test in the process.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/fx/SpriteShatter.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "player/PlayerControllerPerspective.h"
#include "stage/RestarterRoom.h"

using namespace StageGenerator;
using engine::GameObject;
using engine::Ref;

namespace {

// A hot plate at the origin; the cat (or a breakable) falls onto it from above.
std::string HazardScene(const std::string& fallers) {
    // The fallers are pasted straight after the last object of the list, so their text must begin
    // with a comma. The controller's player is the bare "Cat" object, while the object that falls
    // is named and tagged "Player"; the contact must therefore work from what it touched.
    return R"({"scene": "Hazard", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "PlayerManager",
     "components": [{"type": "PlayerControllerPerspective", "player": "Cat", "inputEnabled": true}]},
    {"name": "Cat"},
    {"name": "Drone", "tag": "flying"},
    {"name": "HotPlate", "components": [{"type": "BoxCollider2D", "size": [4, 1]},
                                        {"type": "RestarterRoom"}]})" +
           fallers + "]}";
}

// The plate's top is at 0.5 and the cat's underside starts at 1.3 - 0.5 = 0.8. At 5 units a second
// the gap of 0.3 closes in 0.06 s, about four frames, so the 30 frames the tests allow are plenty.
const char* kCat = R"(,
    {"name": "Player", "tag": "Player", "position": [0, 1.3],
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "velocity": [0, -5]},
                    {"type": "BoxCollider2D", "size": [0.8, 1]},
                    {"type": "Animator", "controller": "Animators/cat"}]})";

// The body is on the root and the collider on the child, so the contact involves a "Shatterable"
// object whose parent carries the tag that decides its fate. Bottom at 1.0 - 0.3 = 0.7, it meets
// the plate after falling 0.2.
std::string Breakable(const std::string& rootTag) {
    return R"(,
    {"name": "Vase", "tag": ")" +
           rootTag + R"(", "position": [1, 1.0],
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "velocity": [0, -5]}],
     "children": [{"name": "Shard", "tag": "Shatterable",
       "components": [{"type": "SpriteRenderer", "sprite": "art/room/plant", "drawMode": "tiled",
                       "size": [0.4, 0.6]},
                      {"type": "BoxCollider2D", "size": [0.4, 0.6]},
                      {"type": "SpriteShatter", "duration": 0.5}]}]})";
}

class RestarterRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        Brambury::GameManager::gameStarted = true;  // the start button was pressed
    }
    // The flag outlives the scene and the harness, so it is cleared here; otherwise a later test
    // would begin in a started run.
    void TearDown() override { Brambury::GameManager::gameStarted = false; }
    Brambury::PlayerControllerPerspective& Controller() {
        return *h.scene()
                    .Find("PlayerManager")
                    ->GetComponent<Brambury::PlayerControllerPerspective>();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(RestarterRoomTest, TheCatTouchingAHazardIsFrozenWithItsDeathFlagAndInputOff) {
    ASSERT_TRUE(h.LoadSceneJson(HazardScene(kCat)));
    // Held as a Ref because the drone is expected to be destroyed, and the check must be able to
    // see that.
    Ref<GameObject> drone = h.scene().Find("Drone");
    h.Step(30);
    GameObject& cat = *h.scene().Find("Player");
    auto& body = *cat.GetComponent<engine::Rigidbody2D>();
    EXPECT_TRUE(body.isKinematic());
    EXPECT_NEAR(body.velocity().magnitude(), 0, 1e-5f);
    EXPECT_TRUE(cat.GetComponent<engine::Animator>()->GetBool("death"));
    EXPECT_FALSE(Controller().inputEnabled);
    EXPECT_FALSE(drone);  // every "flying" object goes
}

TEST_F(RestarterRoomTest, AContactWithADisabledHazardOrBeforeTheStartButtonDoesNothing) {
    // Each pass removes just one of the two conditions for a death: first the hazard is off during
    // a started run, then the hazard is on but the run has not started. Both must leave the cat
    // untouched.
    for (const bool beforeStart : {false, true}) {
        SCOPED_TRACE(beforeStart ? "before the start button" : "hazard disabled");
        ASSERT_TRUE(h.LoadSceneJson(HazardScene(kCat)));
        // Set again in both passes, after loading and before the first frame, so that no contact
        // can happen under the wrong value.
        Brambury::GameManager::gameStarted = !beforeStart;
        if (!beforeStart)
            h.scene().Find("HotPlate")->GetComponent<RestarterRoom>()->setEnabled(false);
        h.Step(30);
        GameObject& cat = *h.scene().Find("Player");
        EXPECT_FALSE(cat.GetComponent<engine::Rigidbody2D>()->isKinematic());
        EXPECT_FALSE(cat.GetComponent<engine::Animator>()->GetBool("death"));
        EXPECT_TRUE(Controller().inputEnabled);
        EXPECT_NE(h.scene().Find("Drone"), nullptr);
    }
}

// Runs without the fixture, so nothing here starts a run: breaking objects does not wait for the
// start button as the cat's death does.
TEST(RestarterRoomBreakables, ABreakableShattersAndGoesFiveSecondsLaterUnlessItIsPermanent) {
    Brambury::RegisterGameComponents();
    struct Case {
        const char* rootTag;
        bool destroyed;
    };
    for (const Case& c : {Case{"movable", true}, Case{"movable_permanent", false}}) {
        engine::testing::TestHarness harness;
        ASSERT_TRUE(harness.LoadSceneJson(HazardScene(Breakable(c.rootTag))));
        Ref<GameObject> vase = harness.scene().Find("Vase");
        auto* shatter = harness.scene().Find("Shard")->GetComponent<engine::SpriteShatter>();
        ASSERT_NE(shatter, nullptr);
        // Stops in the frame where it shatters, so the five seconds below are counted from the
        // break and not from the start of the fall.
        for (int i = 0; i < 30 && !shatter->shattered(); ++i)
            harness.Step();
        EXPECT_TRUE(shatter->shattered()) << c.rootTag;
        // At 60 frames a second this is 297 frames, three short of five seconds. The six that
        // follow reach 303, so the removal is pinned to a window of six frames around the mark.
        harness.Step(5 * 60 - 3);
        EXPECT_TRUE(vase) << c.rootTag << ": the fragments fly for five seconds";
        harness.Step(6);
        EXPECT_EQ(!vase, c.destroyed) << c.rootTag;
        EXPECT_NE(harness.scene().Find("HotPlate"), nullptr);  // the furniture stays
    }
}

TEST_F(RestarterRoomTest, AShatterableWithoutTheEffectIsIgnored) {
    std::string scene = Breakable("movable");
    // Cuts the effect out of the scene text by exact match, line break and indentation included.
    // If the text in Breakable changes and this does not, find returns npos and replace throws
    // std::out_of_range.
    scene.replace(scene.find(R"(,
                      {"type": "SpriteShatter", "duration": 0.5})"),
                  std::string(R"(,
                      {"type": "SpriteShatter", "duration": 0.5})")
                      .size(),
                  "");
    ASSERT_TRUE(h.LoadSceneJson(HazardScene(scene)));
    Ref<GameObject> vase = h.scene().Find("Vase");
    // Six seconds, beyond the five after which a shattered one would have gone.
    h.Step(6 * 60);
    EXPECT_TRUE(vase);
}
