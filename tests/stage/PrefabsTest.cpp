/*
 * Checks that the game's own prefabs have the shape the stage scripts depend on, then builds a
 * chain of rooms from them. The fixture tests load templates by folder and inspect tags,
 * components and sizes on the template itself. The closing test runs the real scene: it loads,
 * fires the start event, appends rooms and reads the log for errors. A prefab added to one of
 * these folders is picked up by the checks without any change here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "StageFixtures.h"
#include "effects/Follow.h"
#include "engine/core/Log.h"
#include "engine/fx/SpriteShatter.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "stage/RestarterRoom.h"
#include "stage/RoomGenerator.h"
#include "stage/RoomManager.h"
#include "stage/SpawnBreakable.h"

using engine::GameObject;
using engine::Resources;

namespace {

class PrefabsTest : public ::testing::Test {
protected:
    // Templates describe their parts by component type, so the types must be known before a test
    // body loads the first one.
    void SetUp() override { Brambury::RegisterGameComponents(); }
    engine::testing::TestHarness h;  // the game's own assets
};

}  // namespace

// Templates are read, not instantiated: a live spawner would load the breakables for the
// whole process.
TEST_F(PrefabsTest, FurnitureComesInManySizesStandingOnTheFloorSomeDeadlySomeCarrying) {
    const auto all = Resources::LoadAll("Prefabs/Obstacles2/floor/furniture");
    ASSERT_GE(all.size(), 8u);
    // Sizes are kept in whole tenths, so widths of 2.31 and 2.38 both become 23 and count once.
    // This way tiny differences do not pass for variety.
    std::set<int> widths, heights;
    int deadly = 0, carrying = 0;
    for (const GameObject* t : all) {
        SCOPED_TRACE(t->name());
        const auto* renderer = t->GetComponent<engine::SpriteRenderer>();
        ASSERT_NE(renderer, nullptr);  // on the root: the room measures it
        ASSERT_NE(renderer->sprite, nullptr);
        EXPECT_FLOAT_EQ(renderer->sprite->pivot().y, 0);  // y = 0 stands it on the floor
        EXPECT_NE(t->GetComponent<engine::BoxCollider2D>(), nullptr);
        EXPECT_EQ(t->tag(), "obstacle");
        widths.insert(static_cast<int>(renderer->drawSize().x * 10));
        heights.insert(static_cast<int>(renderer->drawSize().y * 10));
        // The hazard may sit on the root or on a child, so the whole tree is searched, inactive
        // objects included. SpawnBreakable, by contrast, is looked for on the root alone.
        if (!t->GetComponentsInChildren<StageGenerator::RestarterRoom>(true).empty()) ++deadly;
        if (t->GetComponent<StageGenerator::SpawnBreakable>()) ++carrying;
    }
    // The sets hold distinct values, so this asks for eight different widths, not merely eight
    // pieces.
    EXPECT_GE(widths.size(), 8u);
    EXPECT_GE(heights.size(), 8u);
    EXPECT_GE(deadly, 3);
    EXPECT_GE(carrying, 4);
}

TEST_F(PrefabsTest, BackgroundTilesAreTenUnitsWide) {
    const auto tiles = Resources::LoadAll("Prefabs/background/gen/background_gen");
    ASSERT_FALSE(tiles.empty());
    for (const GameObject* t : tiles) {
        // The renderer is searched for in the children, and the check below makes sure that none
        // sits on the root. Code that measures a tile must go through the child as well.
        const auto* renderer = t->GetComponentInChildren<engine::SpriteRenderer>(true);
        ASSERT_NE(renderer, nullptr) << t->name();
        EXPECT_EQ(t->GetComponent<engine::SpriteRenderer>(), nullptr);  // below the root
        // Rooms lay tiles edge to edge in steps of 10, so a narrower tile would leave a slit and a
        // wider one would overlap its neighbour.
        EXPECT_NEAR(renderer->drawSize().x, 10, 1e-4f) << t->name();
    }
}

// The two tags serve different readers: "movable" on the root marks a loose object that can be
// cleared from a piece, while "Shatterable" on the child marks the collider that a hazard breaks.
TEST_F(PrefabsTest, BreakablesAreLooseRootsWithAShatterableChild) {
    const auto all = Resources::LoadAll("Prefabs/Obstacles2/breakable");
    ASSERT_GE(all.size(), 4u);
    for (const GameObject* t : all) {
        SCOPED_TRACE(t->name());
        EXPECT_EQ(t->tag(), "movable");
        // Fatal on failure, because the next line takes child 0 without asking whether it exists.
        ASSERT_EQ(t->transform().childCount(), 1u);
        const GameObject& child = t->transform().GetChild(0)->gameObject();
        EXPECT_EQ(child.tag(), "Shatterable");
        EXPECT_NE(child.GetComponent<engine::BoxCollider2D>(), nullptr);
        EXPECT_NE(child.GetComponent<engine::SpriteShatter>(), nullptr);
        EXPECT_NE(child.GetComponent<engine::SpriteRenderer>(), nullptr);
    }
}

TEST_F(PrefabsTest, TheDroneFliesAndFollowsAndEverySlotHasTwoAccessories) {
    const GameObject* drone = Resources::Load("Prefabs/Accessories/export_item_drone");
    ASSERT_NE(drone, nullptr);
    EXPECT_EQ(drone->tag(), "flying");
    EXPECT_NE(drone->GetComponent<Brambury::Follow>(), nullptr);
    // Each slot name is also a folder name: "eyes" leads to Prefabs/Accessories/eyes. With at
    // least two entries a random pick has a choice.
    for (const char* slot : {"eyes", "chin", "head", "body"})
        EXPECT_GE(Resources::LoadAll(std::string("Prefabs/Accessories/") + slot).size(), 2u)
            << slot;
    // One hinged body accessory is enough; the others may be rigid, so the results are joined with
    // "or" across the folder.
    bool hinged = false;
    for (const GameObject* t : Resources::LoadAll("Prefabs/Accessories/body"))
        hinged = hinged || t->GetComponentInChildren<engine::HingeJoint2D>(true) != nullptr;
    EXPECT_TRUE(hinged);
}

TEST(GameRooms, AChainOfRoomsBuildsFromTheGameAssetsWithoutComplaint) {
    Brambury::RegisterGameComponents();
    engine::testing::TestHarness h;
    std::string error;
    ASSERT_TRUE(h.LoadSceneFile(stage_test::kRoomChain, &error)) << error;
    h.Step();
    // The Step before this lets the scene's components start and listen; the event would otherwise
    // reach nobody and no room would be made.
    Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
    h.Step();
    auto& manager = *h.scene().Find("RoomManager")->GetComponent<StageGenerator::RoomManager>();
    // The start event made the first room, so two more give the three counted below. A frame after
    // each call lets the new room build before the next one continues from it.
    for (int i = 0; i < 2; ++i) {
        manager.CreateNewRoom(0);
        h.Step();
    }
    h.Step(120);  // breakables settle, nothing breaks the rooms
    int rooms = 0;
    for (engine::Transform* t : manager.roomsObject()->transform().children()) {
        auto* room = t->gameObject().GetComponent<StageGenerator::RoomGenerator>();
        ASSERT_NE(room, nullptr);
        // A room 50 long needs five tiles of 10. The furniture count depends on the widths drawn,
        // so it only has a lower bound.
        EXPECT_EQ(room->backgroundObject()->transform().childCount(), 5u);
        EXPECT_GT(room->foregroundObject()->transform().childCount(), 5u);
        ++rooms;
    }
    EXPECT_EQ(rooms, 3);
    // Only entries at Error level fail the test; lesser messages are allowed.
    for (const engine::LogEntry& e : engine::Log::Ring())
        EXPECT_NE(e.level, engine::LogLevel::Error) << e.message;
}
