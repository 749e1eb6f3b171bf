/*
 * Drives the endless chain of rooms through its whole life: pools made at load, the first room on
 * the start event, later rooms appended, old ones collected, and a reset. RoomManager creates a
 * room and hands it the overflow of the one before; RoomGenerator then fills it with pieces
 * borrowed from the pools of InitObjectPool. Tests must therefore Load, then Start, and only then
 * ask for a room. Creation and building are separate, so a Step lies between CreateNewRoom and
 * checks on the pieces. The seed is fixed, but the checks use limits and sums instead of
 * particular draws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StageFixtures.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/pool/ObjectPool.h"
#include "engine/render/Drawable.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "stage/InitObjectPool.h"
#include "stage/RoomGenerator.h"
#include "stage/RoomManager.h"

using namespace StageGenerator;
using engine::GameObject;
using engine::Ref;
using stage_test::kRoomChain;
using stage_test::StageFixtures;

namespace {

// Uses the drawn bounds in world units. Pieces are placed by their centre, so the tests take half
// of this to find their edges.
float Width(const GameObject& piece) {
    return piece.GetComponent<engine::Drawable>()->bounds().size().x;
}

// The room chain with the stage's templates: furniture 2, 3 and 4 wide (a pool of 10 each) and
// a background tile 10 wide.
class RoomTest : public ::testing::Test {
protected:
    // The started flag is static and the random state is global, so both are set for each test
    // instead of being inherited from the one before.
    void SetUp() override {
        Brambury::RegisterGameComponents();
        Brambury::GameManager::gameStarted = false;
        engine::Random::InitState(1234);
    }
    void TearDown() override { Brambury::GameManager::gameStarted = false; }
    // The Step at the end lets the pools fill and the manager begin listening, which Start depends
    // on.
    void Load() {
        std::string error;
        ASSERT_TRUE(h.LoadSceneFile(kRoomChain, &error)) << error;
        h.Step();
    }
    void Start() {
        Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
        h.Step();
    }
    RoomManager& Manager() { return *h.scene().Find("RoomManager")->GetComponent<RoomManager>(); }
    engine::BoxCollider2D& Wire() {
        return *h.scene().Find("RoomManager")->GetComponent<engine::BoxCollider2D>();
    }
    InitObjectPool& Pools() {
        return *h.scene().Find("ObjectPool")->GetComponent<InitObjectPool>();
    }
    // Valid only after Start: until then there is no last room and this would dereference null.
    RoomGenerator& LastGenerator() {
        return *Manager().lastRoomObject()->GetComponent<RoomGenerator>();
    }
    GameObject& Player() { return *h.scene().Find("Player"); }
    // With three pools of 10, the result is 30 when no piece is in use. Tests get the number
    // placed in rooms by subtracting from 30.
    int FreeFurniture() {
        int n = 0;
        for (auto& p : Pools().furniturePools)
            n += p->freeCount();
        return n;
    }
    // The pieces of a room, left to right.
    static std::vector<GameObject*> Pieces(RoomGenerator& room) {
        // The order of the children is the order of placement, so no sorting is needed to get them
        // from left to right.
        std::vector<GameObject*> out;
        for (engine::Transform* t : room.foregroundObject()->transform().children())
            out.push_back(&t->gameObject());
        return out;
    }
    // A weightless trigger body on the first room's end strip.
    GameObject& TriggerOnFirstRoomsEnd(const char* name) {
        GameObject& go = h.Create(name);
        // The first room runs from x = 0 to 50, so this is the line where it ends.
        go.transform().setPosition({50, 5, 0});
        go.AddComponent<engine::Rigidbody2D>().setGravityScale(0);
        go.AddComponent<engine::BoxCollider2D>().setIsTrigger(true);
        return go;
    }
    // Appends the next room as the trip wire would, and lets it build.
    void Append() {
        Manager().CreateNewRoom(0);
        h.Step();
    }
    engine::testing::TestHarness h{StageFixtures()};
};

}  // namespace

TEST_F(RoomTest, PoolsAreMadeAtStartFromTheResourceFolders) {
    Load();
    ASSERT_EQ(Pools().furniturePools.size(), 3u);
    EXPECT_EQ(Pools().furniturePools[0]->gameObject().name(), "crate");
    for (auto& p : Pools().furniturePools)
        EXPECT_EQ(p->freeCount(), 10);
    ASSERT_EQ(Pools().backgroundPools.size(), 1u);
    EXPECT_EQ(Pools().backgroundPools[0]->freeCount(), InitObjectPool::BACKGROUND_POOL_SIZE);
}

TEST_F(RoomTest, NothingHappensBeforePlayerStarted) {
    Load();
    h.Step(10);
    EXPECT_EQ(Manager().lastRoomObject(), nullptr);
    EXPECT_FALSE(Manager().isInitiated());
    auto* floor = h.scene().Find("expand_tilefloor")->GetComponent<engine::SpriteRenderer>();
    // The floor strip keeps the width given by the scene; it must not start to grow before there
    // is a run to follow.
    EXPECT_FLOAT_EQ(floor->size.x, 90);
}

TEST_F(RoomTest, FirstRoomStartsAt25AndPutsTheSpawnPointAndPlayerOnItsFirstPiece) {
    Load();
    Start();
    RoomGenerator& room = LastGenerator();
    ASSERT_TRUE(room.built());
    EXPECT_FLOAT_EQ(room.roomPosition, 50);
    // Furniture is added until the used length reaches the room's size, so a finished room is at
    // or past 50, and the excess belongs to the next room.
    EXPECT_GE(room.usedSpace, 50);
    EXPECT_NEAR(room.transform().position().x, 0, 1e-5f);
    EXPECT_EQ(room.gameObject().layer(), h.scene().Find("RoomManager")->layer());
    auto pieces = Pieces(room);
    ASSERT_FALSE(pieces.empty());
    GameObject& first = *pieces[0];
    // Pieces are positioned by their centre, so the left edge is the position minus half the
    // width: a piece 3 wide that starts at 25 is centred on 26.5.
    EXPECT_NEAR(first.transform().position().x - Width(first) * 0.5f, 25, 1e-4f);
    // Height alone gives the top, because pieces stand on y = 0.
    const float top = first.GetComponent<engine::Drawable>()->bounds().size().y;
    const engine::Vec3 spawn = h.scene().Find("SpawnPoint")->transform().position();
    EXPECT_NEAR(spawn.x, first.transform().position().x, 1e-4f);
    EXPECT_NEAR(spawn.y, top + 0.5f, 1e-4f);
    // The player was put there; one physics step has settled it on the piece.
    EXPECT_NEAR(Player().transform().position().x, spawn.x, 1e-3f);
    EXPECT_NEAR(Player().transform().position().y, spawn.y, 0.02f);
    // The loose "cushion" on the spawn piece is gone; the untagged "label" stays.
    h.Step();
    EXPECT_EQ(first.transform().Find("cushion"), nullptr);
    EXPECT_NE(first.transform().Find("label"), nullptr);
    // The wire lies inside the first room, at 35 of its 50, so the next room is added before the
    // player reaches the end. Each further room moves it on by 50.
    EXPECT_NEAR(Wire().offset().x, 35, 1e-5f);
    EXPECT_NEAR(Wire().offset().y, 5, 1e-5f);
    EXPECT_TRUE(engine::Log::RingContains("SpawnPoint: "));
}

TEST_F(RoomTest, BackgroundTilesCoverTheRoomEdgeToEdgeBehindTheFurniture) {
    Load();
    Start();
    // Five tiles of 10 cover the 50 of the room, with local x at 0, 10, 20, 30 and 40. Their z of
    // 1 puts them behind the furniture.
    auto& tiles = LastGenerator().backgroundObject()->transform().children();
    ASSERT_EQ(tiles.size(), 5u);
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_NEAR(tiles[i]->localPosition().x, 10.0f * static_cast<float>(i), 1e-4f);
        EXPECT_FLOAT_EQ(tiles[i]->localPosition().z, 1);
    }
}

TEST_F(RoomTest, OverflowOfAFullRoomStartsTheNextRoom) {
    Load();
    Start();
    // As if the last piece of the first room had ended the room at 51.2.
    LastGenerator().usedSpace = 51.2f;
    // Called directly instead of through Append, because the carried overflow has to be read
    // before building adds furniture to it: 51.2 - 50 leaves 1.2.
    Manager().CreateNewRoom(0);
    RoomGenerator& next = LastGenerator();
    EXPECT_NEAR(next.usedSpace, 1.2f, 1e-4f);
    EXPECT_FLOAT_EQ(next.roomPosition, 50);
    EXPECT_NEAR(Wire().offset().x, 85, 1e-5f);
    h.Step();
    EXPECT_NEAR(next.transform().position().x, 50, 1e-4f);
    GameObject& first = *Pieces(next)[0];
    // The room begins at 50 and its first 1.2 are already taken, so the first piece starts at
    // 51.2, exactly where the previous room was said to end.
    EXPECT_NEAR(first.transform().position().x - Width(first) * 0.5f, 51.2f, 1e-3f);
}

TEST_F(RoomTest, ARoomAlreadyFullGetsNoFurnitureAndPassesTheExcessOn) {
    Load();
    Start();
    // An overflow longer than a whole room: 112 - 50 = 62 still fills the next room, which stays
    // empty, and 62 - 50 = 12 is then passed to the one after.
    LastGenerator().usedSpace = 112;
    Append();
    RoomGenerator& full = LastGenerator();
    EXPECT_TRUE(Pieces(full).empty());
    EXPECT_NEAR(full.usedSpace, 62, 1e-4f);
    Append();
    // Built from its start of 12 to the room's end and at most one piece and gap past it.
    const float used = LastGenerator().usedSpace;
    EXPECT_GE(used, 50);
    // The last piece may begin just before 50, so the used length can pass it by the widest piece,
    // which is 4, and one gap, but no more.
    EXPECT_LT(used, 50 + 4 + Manager().maxSpace + 1e-3f);
    EXPECT_NEAR(Pieces(LastGenerator())[0]->transform().position().x -
                    Width(*Pieces(LastGenerator())[0]) * 0.5f,
                100 + 12, 1e-3f);
}

TEST_F(RoomTest, EveryGapBetweenNeighbouringPiecesIsWithinTheLimits) {
    Load();
    Start();
    // The pieces of three rooms are joined into one list, so the gaps across the borders between
    // rooms are held to the same limits as those inside a room.
    std::vector<GameObject*> all = Pieces(LastGenerator());
    for (int i = 0; i < 2; ++i) {
        Append();
        auto more = Pieces(LastGenerator());
        all.insert(all.end(), more.begin(), more.end());
    }
    ASSERT_GT(all.size(), 20u);
    // Starting values outside any real gap, so the first one measured replaces both.
    float narrowest = 1e9f, widest = -1e9f;
    for (size_t i = 1; i < all.size(); ++i) {
        const float right = all[i - 1]->transform().position().x + Width(*all[i - 1]) * 0.5f;
        const float left = all[i]->transform().position().x - Width(*all[i]) * 0.5f;
        EXPECT_GE(left - right, 0.3f - 1e-4f) << "gap before piece " << i;
        EXPECT_LE(left - right, 1.0f + 1e-4f) << "gap before piece " << i;
        narrowest = std::min(narrowest, left - right);
        widest = std::max(widest, left - right);
    }
    // Drawn over the whole range, not one gap everywhere.
    EXPECT_LT(narrowest, 0.4f);
    EXPECT_GT(widest, 0.9f);
}

TEST_F(RoomTest, OnlyTheFirstRoomMovesTheSpawnPointAndThePlayer) {
    Load();
    Start();
    GameObject& spawn = *h.scene().Find("SpawnPoint");
    const engine::Vec3 placed = spawn.transform().position();
    // Moved well away from the spawn point; if a later room put the player back there, x would no
    // longer be 60.
    Player().transform().setPosition({60, 7, 0});
    h.Step();
    for (int i = 0; i < 2; ++i)
        Append();  // rooms at x = 50 and 100
    EXPECT_EQ(spawn.transform().position(), placed);
    EXPECT_NEAR(Player().transform().position().x, 60, 1e-3f);
}

TEST_F(RoomTest, APlayerInTheTripWireAppendsARoomAndOthersDoNot) {
    Load();
    Start();
    GameObject* first = Manager().lastRoomObject();
    // Something else first: a dynamic box that is not the player.
    GameObject& crate = h.Create("Crate");
    // The crate is put at the same spot the player will take, so the only difference between the
    // two tries is who stands in the wire.
    crate.transform().setPosition({35, 5, 0});
    crate.AddComponent<engine::Rigidbody2D>().setGravityScale(0);
    crate.AddComponent<engine::BoxCollider2D>();
    h.Step(3);
    EXPECT_EQ(Manager().lastRoomObject(), first);
    Player().transform().setPosition({35, 5, 0});
    h.Step(3);
    ASSERT_NE(Manager().lastRoomObject(), first);
    // The player stays put for three frames, yet the last room is the one at 50 and not at 100:
    // the wire has moved on to 85, so one visit adds one room.
    EXPECT_FLOAT_EQ(LastGenerator().transform().position().x, 50);
    EXPECT_NEAR(Wire().offset().x, 85, 1e-5f);
}

TEST_F(RoomTest, TheGarbageCollectorDestroysARoomAndItsPiecesGoBackForALaterRoom) {
    Load();
    Start();
    const int before = FreeFurniture();
    Ref<GameObject> room = Manager().lastRoomObject();
    // Refs, so that the checks after the room's destruction can tell a returned piece from a
    // destroyed one.
    std::vector<Ref<GameObject>> pieces;
    for (GameObject* p : Pieces(*room->GetComponent<RoomGenerator>()))
        pieces.emplace_back(p);
    ASSERT_EQ(FreeFurniture(), 30 - static_cast<int>(pieces.size()));
    Append();  // a second room, so the first is not the newest
    // What is missing from the pools belongs to both rooms; taking off the first room's share
    // leaves the second's. With 7 pieces in the first and 10 free, 30 - 10 - 7 gives 13.
    const int second = 30 - FreeFurniture() - static_cast<int>(pieces.size());

    // A collider of another name leaves the room alone.
    GameObject& stranger = TriggerOnFirstRoomsEnd("Stranger");
    h.Step(3);
    ASSERT_TRUE(room);
    engine::Destroy(stranger);

    // Same place and same parts as the stranger; only the name differs, and it is what makes the
    // room go.
    GameObject& collector = TriggerOnFirstRoomsEnd("GarbageCollector");
    h.Step(3);
    EXPECT_FALSE(room);
    EXPECT_TRUE(engine::Log::RingContains("Destroy room"));
    EXPECT_EQ(FreeFurniture(), 30 - second);
    // The pieces must have left the room before it was destroyed, or they would have gone with
    // their parent. They wait in the pool, switched off.
    for (auto& p : pieces) {
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->activeSelf());
        EXPECT_TRUE(p->GetComponent<engine::PooledObject>()->inPool());
    }
    // The second room still holds its five tiles, so exactly five may be missing if the first
    // room's tiles were returned too.
    EXPECT_EQ(h.scene()
                  .Find("ObjectPool")
                  ->GetComponent<InitObjectPool>()
                  ->backgroundPools[0]
                  ->freeCount(),
              InitObjectPool::BACKGROUND_POOL_SIZE - 5);
    (void)before;
    // Later rooms take the returned pieces again: nothing new is made.
    engine::Destroy(collector);
    for (int i = 0; i < 2; ++i)
        Append();
    int retaken = 0;
    for (auto& p : pieces)
        if (p->activeSelf()) ++retaken;
    // Being active again shows that a piece is in use. It takes only one to prove reuse, as the
    // draw decides which pieces are taken.
    EXPECT_GT(retaken, 0);
    // The total counts used and free pieces together, so a pool that had made extra ones would
    // exceed 10.
    for (auto& pool : Pools().furniturePools)
        EXPECT_EQ(pool->totalCount(), 10);
}

TEST_F(RoomTest, ResetStartsTheChainAgainAtTheOriginWithEveryPieceBack) {
    Load();
    Start();
    for (int i = 0; i < 2; ++i)
        Append();
    // Reset replaces the parent of all rooms, so the old one is kept as a Ref to watch it go.
    Ref<GameObject> oldRooms = Manager().roomsObject();
    Player().transform().setPosition({120, 5, 0});
    Manager().Reset();
    // The old rooms are switched off at once: their pieces are free before the new room builds.
    EXPECT_EQ(FreeFurniture(), 30);
    // The new first room builds in this frame, and the old parent object is gone by its end.
    h.Step();
    EXPECT_FALSE(oldRooms);
    RoomGenerator& room = LastGenerator();
    EXPECT_NEAR(room.transform().position().x, 0, 1e-5f);
    GameObject& first = *Pieces(room)[0];
    EXPECT_NEAR(first.transform().position().x - Width(first) * 0.5f, 25, 1e-4f);
    EXPECT_NEAR(Wire().offset().x, 35, 1e-5f);
    EXPECT_NEAR(Wire().offset().y, 5, 1e-5f);
    // Reset must bring the player back from 120 to the new first piece, as at the first start.
    EXPECT_NEAR(Player().transform().position().x, first.transform().position().x, 1e-3f);
}

TEST_F(RoomTest, RunningOutOfPiecesLeavesRoomsBareInsteadOfHanging) {
    Load();
    Start();
    // Even if all 30 pieces were placed, their widths come to 10 x (2 + 3 + 4) = 90, and gaps of
    // at most 1 add about 30. The rooms to fill reach from 25 to 250.
    for (int i = 0; i < 4; ++i)
        Append();  // 30 pieces of furniture cannot fill five rooms
    EXPECT_EQ(FreeFurniture(), 0);
    EXPECT_TRUE(engine::Log::RingContains("no free furniture"));
    EXPECT_TRUE(engine::Log::RingContains("no free background tile"));
    // Every room is still built and placed.
    EXPECT_NEAR(LastGenerator().transform().position().x, 200, 1e-4f);
    // A bare room still has to count as used up, since the next room takes its starting offset
    // from this value.
    EXPECT_GE(LastGenerator().usedSpace, 50);
}

TEST_F(RoomTest, LimitsAndStripsFollowThePlayerAndTheMenuOnlyDuringARun) {
    Load();
    Start();
    auto& floor = *h.scene().Find("expand_tilefloor")->GetComponent<engine::SpriteRenderer>();
    auto& roof = *h.scene().Find("expand_tileroof")->GetComponent<engine::SpriteRenderer>();
    GameObject& upper = *h.scene().Find("UpperLimit");
    GameObject& menu = *h.scene().Find("Menu");
    h.Step(2);
    // Later moves are measured from here, because the player's starting x depends on the first
    // piece drawn.
    const float x0 = Player().transform().position().x;
    EXPECT_NEAR(upper.transform().position().x, x0, 1e-4f);
    EXPECT_NEAR(h.scene().Find("BottomLimit")->transform().position().x, x0, 1e-4f);
    const float floor0 = floor.size.x, roof0 = roof.size.x;
    Player().transform().setPosition({x0 + 4, 5, 0});
    h.Step(2);
    // The strips grow by the distance the player moved, 4, whatever width they had before.
    EXPECT_NEAR(floor.size.x, floor0 + 4, 1e-3f);
    EXPECT_NEAR(roof.size.x, roof0 + 4, 1e-3f);
    EXPECT_NEAR(menu.transform().position().x, 3, 1e-5f);  // not started: the menu stays
    Brambury::GameManager::gameStarted = true;
    Player().transform().setPosition({x0 + 10, 5, 0});
    h.Step(2);
    // The player went from x0 + 4 to x0 + 10, so the menu moves by 6, from 3 to 9. The 4 covered
    // before the run started are not made up for. Its height stays at 40, as only x is followed.
    EXPECT_NEAR(menu.transform().position().x, 3 + 6, 1e-3f);
    EXPECT_NEAR(menu.transform().position().y, 40, 1e-5f);
    // Put back: the strips narrow by as much.
    Player().transform().setPosition({x0, 5, 0});
    h.Step(2);
    EXPECT_NEAR(floor.size.x, floor0, 1e-3f);
}

TEST(RoomTiles, TileCountRoundsHalvesToEven) {
    Brambury::RegisterGameComponents();
    struct Case {
        float roomSize;
        size_t tiles;
    };
    // With tiles of 10, 45 gives 4.5 and must round down to 4, while 55 gives 5.5 and must round
    // up to 6. Plain rounding of halves upwards would give 5 for the first. The sizes 50 and 53
    // are ordinary cases.
    for (const Case& c : {Case{45, 4}, Case{55, 6}, Case{50, 5}, Case{53, 5}}) {
        engine::testing::TestHarness harness{StageFixtures()};
        ASSERT_TRUE(harness.LoadSceneFile(kRoomChain));
        harness.Step();
        auto* manager = harness.scene().Find("RoomManager")->GetComponent<RoomManager>();
        // Has to be set before the start event, since the first room is created with the size in
        // force at that moment.
        manager->roomSize = c.roomSize;  // as the scene may set it
        Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
        harness.Step();
        auto* room = manager->lastRoomObject()->GetComponent<RoomGenerator>();
        EXPECT_EQ(room->backgroundObject()->transform().childCount(), c.tiles)
            << "room size " << c.roomSize;
    }
}

// The cat waits for its first launch on the chain's first piece, so that piece is never deadly:
// from every draw, deadly on its root (the hot plate, the cactus) or on a child (the fan's
// blades), the chain steps on to the crate, past the end of the list if need be.
TEST(FirstPiece, WhateverIsDrawnTheCatWaitsOnAPieceSafeToStandOn) {
    Brambury::RegisterGameComponents();
    // Several seeds, so the room built below starts from different draws, while the loop over
    // FirstPiecePool covers every possible index directly.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Brambury::GameManager::gameStarted = false;
        engine::Random::InitState(seed);
        engine::testing::TestHarness h{stage_test::HazardFixtures()};
        ASSERT_TRUE(h.LoadSceneFile(kRoomChain));
        h.Step();
        Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
        h.Step();
        auto& pools = *h.scene().Find("ObjectPool")->GetComponent<InitObjectPool>();
        ASSERT_EQ(pools.furniturePools.size(), 4u);
        ASSERT_EQ(pools.furniturePools[1]->gameObject().name(), "crate");
        auto& manager = *h.scene().Find("RoomManager")->GetComponent<RoomManager>();
        auto& room = *manager.lastRoomObject()->GetComponent<RoomGenerator>();
        // The argument is the index drawn and the result the index used. From 2 the search passes
        // 3, wraps round to 0 and stops at 1, the crate; from 1 it does not move.
        for (int drawn = 0; drawn < 4; ++drawn)
            EXPECT_EQ(room.FirstPiecePool(drawn), 1) << "drawn " << drawn;

        // The room this seed drew: the cat stands on the crate, and a run begun there goes on.
        GameObject& first = room.foregroundObject()->transform().GetChild(0)->gameObject();
        EXPECT_EQ(first.name(), "crate");
        GameObject& cat = *h.scene().Find("Player");
        EXPECT_NEAR(cat.transform().position().x, first.transform().position().x, 1e-3f);
        Brambury::GameManager::gameStarted = true;
        // Lifted so that it lands anew. A hazard takes effect when a contact begins during a
        // started run, and a cat already resting there would have made its contact too early to
        // prove anything.
        cat.transform().setPosition(cat.transform().position() + engine::Vec3{0, 0.3f, 0});
        auto& body = *cat.GetComponent<engine::Rigidbody2D>();
        body.setGravityScale(1);
        h.Step(60);
        // A deadly contact makes the body kinematic, so a body that still moves freely after a
        // second of standing means the cat is alive.
        EXPECT_FALSE(body.isKinematic()) << "the cat died on its first piece";
        EXPECT_NEAR(cat.transform().position().y, 1.5f, 0.03f) << "on the crate";
        // There is no fixture to clear the static flag, so it is cleared by hand for the next seed
        // and for later tests.
        Brambury::GameManager::gameStarted = false;
    }
}

// With nothing safe to stand on, the draw stands.
TEST(FirstPiece, WithNoSafePieceTheDrawStands) {
    Brambury::RegisterGameComponents();
    Brambury::GameManager::gameStarted = false;
    engine::testing::TestHarness h{stage_test::HazardFixtures()};
    ASSERT_TRUE(h.LoadSceneFile(kRoomChain));
    h.Step();
    Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
    h.Step();
    auto& pools = *h.scene().Find("ObjectPool")->GetComponent<InitObjectPool>();
    // The first room is already built and is not examined here; the shorter list matters for the
    // direct calls below, which now find only deadly pieces.
    pools.furniturePools.erase(pools.furniturePools.begin() + 1);  // the crate
    auto& manager = *h.scene().Find("RoomManager")->GetComponent<RoomManager>();
    auto& room = *manager.lastRoomObject()->GetComponent<RoomGenerator>();
    // The search has to end after one turn through the list and give back the index it was handed,
    // instead of looking for ever.
    for (int drawn = 0; drawn < 3; ++drawn)
        EXPECT_EQ(room.FirstPiecePool(drawn), drawn);
}
