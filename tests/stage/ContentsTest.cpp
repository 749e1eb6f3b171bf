/*
 * Loads small JSON scenes and steps them to check three kinds of content that scripts create at
 * run time: breakables on a shelf, a drone that trails an anchor, and accessories in a cat's
 * slots. The tests load scene text, let frames pass, and then read the object tree instead of
 * calling the spawners' inner steps. Component types have to be registered before a scene loads,
 * because the JSON names them as strings. Removals finish at the end of a frame, so checks that an
 * object is gone follow a Step.
 */
#include <gtest/gtest.h>

#include <string>

#include "StageFixtures.h"
#include "effects/Follow.h"
#include "engine/core/Random.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "player/PlayerStats.h"
#include "stage/AccessoriesScript.h"
#include "stage/SpawnBreakable.h"
#include "stage/SpawnDrone.h"

using namespace StageGenerator;
using engine::GameObject;
using engine::Ref;
using stage_test::StageFixtures;

namespace {

// A shelf 3 wide and 1.2 high (its renderer's pivot at the bottom), carrying one loose
// "movable" object of its own and an untagged part.
std::string ShelfScene(const std::string& probability) {
    // The probability is spliced in without quotes, so it must be the text of a JSON number. The
    // collider is 1.2 high with its centre raised by 0.6, so in shelf coordinates it spans y from
    // 0 to 1.2 and x from -1.5 to 1.5. The position checks rely on those limits.
    return R"({"scene": "Shelf", "objects": [
    {"name": "Shelf", "position": [10, 0],
     "components": [{"type": "BoxCollider2D", "size": [3, 1.2], "offset": [0, 0.6]},
                    {"type": "SpawnBreakable", "spawnProbability": )" +
           probability + R"(}],
     "children": [{"name": "Art", "components": [{"type": "SpriteRenderer",
                     "sprite": {"texture": "art/room/sofa", "pivot": [0.5, 0]},
                     "drawMode": "tiled", "size": [3, 1.2]}]},
                  {"name": "Handle"}]}]})";
}

// Looks at direct children only. A child already marked for destruction can still be in the list
// until the frame ends, so it is skipped; otherwise an old breakable could be counted together
// with a fresh one.
int LooseOn(GameObject& go) {
    int n = 0;
    for (engine::Transform* t : go.transform().children())
        if (t->gameObject().CompareTag("movable") && !t->gameObject().isDestroying()) ++n;
    return n;
}

class ContentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        // A fixed seed makes the draws repeat from run to run.
        engine::Random::InitState(77);
    }
    engine::testing::TestHarness h{StageFixtures()};
};

}  // namespace

TEST_F(ContentsTest, ABreakableStandsOnTopWithinTheColliderAndGoesWhenThePieceIsPutAway) {
    ASSERT_TRUE(h.LoadSceneJson(ShelfScene("99")));
    GameObject& shelf = *h.scene().Find("Shelf");
    // Loaded once per process, from whichever assets the first spawner saw.
    ASSERT_FALSE(SpawnBreakable::templates().empty());
    // Each round checks one full cycle: exactly one breakable while the shelf is active, none
    // after it is switched off, and a new one once it is active again. The repeats give the random
    // position many chances to leave the shelf.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(LooseOn(shelf), 1);
        GameObject* vase = nullptr;
        for (engine::Transform* t : shelf.transform().children())
            if (t->gameObject().CompareTag("movable") && !t->gameObject().isDestroying())
                vase = &t->gameObject();
        // Local coordinates, because the shelf itself stands at x = 10 while the limits below are
        // measured from its own centre.
        const engine::Vec3 at = vase->transform().localPosition();
        EXPECT_NEAR(at.y, 1.2f, 1e-5f);
        // The whole breakable must stay on the shelf, not just its centre. One that is 0.4 wide
        // has a half width of 0.2, so its centre may lie between -1.3 and 1.3.
        const float half =
            vase->GetComponentInChildren<engine::SpriteRenderer>()->drawSize().x * 0.5f;
        EXPECT_GE(at.x, -1.5f + half - 1e-5f);
        EXPECT_LE(at.x, 1.5f - half + 1e-5f);
        shelf.SetActive(false);  // back to the pool
        h.Step();
        EXPECT_EQ(LooseOn(shelf), 0);
        // The untagged part must survive, so the clean-up has to pick children by their tag and
        // not empty the shelf.
        EXPECT_NE(shelf.transform().Find("Handle"), nullptr);
        shelf.SetActive(true);  // taken into another room: a fresh draw
    }
}

TEST(SpawnBreakableDraws, TheSpawnThresholdIsAPercentage) {
    Brambury::RegisterGameComponents();
    engine::Random::InitState(77);
    struct Case {
        const char* probability;
        int low, high;  // spawns in 200 activations
    };
    // At -1 nothing may spawn and at 99 every activation must. At 50 about 100 of 200 are
    // expected, and the band of 80 to 125 leaves room for chance while still ruling out a
    // threshold read as a fraction.
    for (const Case& c : {Case{"-1", 0, 0}, Case{"50", 80, 125}, Case{"99", 200, 200}}) {
        engine::testing::TestHarness harness{StageFixtures()};
        ASSERT_TRUE(harness.LoadSceneJson(ShelfScene(c.probability)));
        GameObject& shelf = *harness.scene().Find("Shelf");
        int spawned = 0;
        for (int i = 0; i < 200; ++i) {
            shelf.SetActive(false);
            harness.Step();  // the removed ones go at the end of the frame
            shelf.SetActive(true);
            // LooseOn gives 0 or 1 here, since the previous breakable left during the Step above.
            // The one made when the scene loaded is removed before the first count and does not
            // enter the sum.
            spawned += LooseOn(shelf);
        }
        EXPECT_GE(spawned, c.low) << c.probability;
        EXPECT_LE(spawned, c.high) << c.probability;
    }
}

TEST_F(ContentsTest, OneDroneTrailsTheFlyingAnchorAndASecondSpawnerMakesNone) {
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Drone", "objects": [
        {"name": "cat_dummy", "position": [3, 2],
         "children": [{"name": "accessories", "children": [
             {"name": "flying", "position": [0, 2]}]}]},
        {"name": "Spawner", "components": [{"type": "SpawnDrone"}]}]})"));
    // The spawner does its work in the first frame, so droneObject is read only after it.
    h.Step();
    auto* spawner = h.scene().Find("Spawner")->GetComponent<SpawnDrone>();
    // A Ref reads as false once its object is destroyed, which the last check needs; a plain
    // pointer would dangle there.
    Ref<GameObject> drone = spawner->droneObject();
    ASSERT_TRUE(drone);
    // The anchor's world position is the sum of its parents' offsets: (3, 2) for the cat plus (0,
    // 2) gives the (3, 4) the drone must reach.
    GameObject& anchor = *h.scene().Find("cat_dummy/accessories/flying");
    EXPECT_EQ(drone->GetComponent<Brambury::Follow>()->target.get(), &anchor);
    h.Step(40);  // the fixture drone catches up in 0.5 s
    EXPECT_NEAR(drone->transform().position().x, 3, 1e-3f);
    EXPECT_NEAR(drone->transform().position().y, 4, 1e-3f);

    // The anchor moves: the drone heads for where it is now.
    anchor.transform().setPosition({8, 4, 0});
    // Ten frames are too few to arrive, so the drone must be caught on the way: past 3.1 shows
    // that it has left, below 8 that it did not jump.
    h.Step(10);
    EXPECT_GT(drone->transform().position().x, 3.1f);
    EXPECT_LT(drone->transform().position().x, 8);
    h.Step(40);
    EXPECT_NEAR(drone->transform().position().x, 8, 1e-3f);

    // The first drone is still alive when this spawner starts. The new spawner must then hold no
    // drone, and the tag search must still find a single one.
    auto& second = h.Create("Spawner2").AddComponent<SpawnDrone>();
    h.Step();
    EXPECT_EQ(second.droneObject(), nullptr);
    EXPECT_EQ(engine::GameObject::FindGameObjectsWithTag("flying").size(), 1u);
    // The drone belongs to its spawner: destroying the spawner must take the drone along.
    engine::Destroy(*h.scene().Find("Spawner"));
    h.Step();
    EXPECT_FALSE(drone);
}

TEST_F(ContentsTest, AccessoriesAreReplacedAndTheHingeFollowsTheBodyAndFacing) {
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Cat", "objects": [
        {"name": "EventManager", "components": [{"type": "EventManager"}]},
        {"name": "Cat", "position": [2, 1],
         "components": [{"type": "Rigidbody2D", "gravityScale": 0}, {"type": "PlayerStats"}],
         "children": [{"name": "Body", "position": [0.2, 0.5],
                       "children": [{"name": "BodySlot"}, {"name": "EyesSlot"}]}]},
        {"name": "Dresser", "components": [{"type": "AccessoriesScript", "playerRoot": "Cat",
           "eyes": "EyesSlot", "body": "BodySlot",
           "eyesTemplates": [{"prefab": "Prefabs/Accessories/test/glasses"}, null],
           "bodyTemplates": [{"prefab": "Prefabs/Accessories/test/scarf"}]}]}]})"));
    auto& stats = *h.scene().Find("Cat")->GetComponent<Brambury::PlayerStats>();
    auto& dresser = *h.scene().Find("Dresser")->GetComponent<AccessoriesScript>();
    // Without removal of the earlier set, the body slot would hold two children after this call
    // and the count below would fail.
    dresser.Randomize();  // again: the old accessories go first
    h.Step(3);
    GameObject& bodySlot = *h.scene().Find("BodySlot");
    ASSERT_EQ(bodySlot.transform().childCount(), 1u);
    // One of the two eye templates is null, so a draw may leave this slot empty; both 0 and 1 are
    // right.
    EXPECT_LE(h.scene().Find("EyesSlot")->transform().childCount(), 1u);
    engine::HingeJoint2D* hinge = dresser.hinge();
    ASSERT_NE(hinge, nullptr);
    // The joint hangs on the cat's root body. Its connected anchor is therefore expressed in the
    // root's frame and has to include the offset of Body, which is (0.2, 0.5).
    EXPECT_EQ(hinge->connectedBody().get(),
              h.scene().Find("Cat")->GetComponent<engine::Rigidbody2D>());
    // Anchor + the body's place relative to the cat's root.
    EXPECT_NEAR(hinge->connectedAnchor().x, 0.1f + 0.2f, 1e-4f);
    EXPECT_NEAR(hinge->connectedAnchor().y, 0.2f + 0.5f, 1e-4f);
    // Only the flag changes, with no call to the dresser, so the anchor must be updated during the
    // following frames. Facing left adds 0.35 to x: 0.3 becomes 0.65.
    stats.faceRight = false;
    h.Step(3);
    EXPECT_NEAR(hinge->connectedAnchor().x, 0.1f + 0.2f + 0.35f, 1e-4f);
}
