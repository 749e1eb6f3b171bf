#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/pool/ObjectPool.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "stage/InitObjectPool.h"
#include "stage/RoomGenerator.h"
#include "stage/RoomManager.h"

using namespace StageGenerator;

namespace {
// One draw of the game's furniture; BRAMBURY_TEST_SEED tries another instead. A deadly first
// draw is built by its own fixture (FirstPiece in RoomTest.cpp), not by seeds that give one
// only for today's list of furniture.
std::vector<uint32_t> Seeds() {
    if (const char* s = std::getenv("BRAMBURY_TEST_SEED"))
        return {static_cast<uint32_t>(std::strtoul(s, nullptr, 10))};
    return {1};
}
}  // namespace

// The stage as the game scene lays it out (tests/stage/data/stage.json), with the game's
// templates: the cat flies level over the furniture through five rooms.
TEST(StageScene, ACatFlyingOnFindsRoomsAheadAndLeavesAtMostThreeStanding) {
    for (uint32_t seed : Seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Brambury::RegisterGameComponents();
        engine::testing::TestHarness h;
        engine::Random::InitState(seed);
        std::string error;
        ASSERT_TRUE(h.LoadSceneFile(BRAMBURY_TESTS_DIR "/stage/data/stage.json", &error)) << error;
        h.Step();
        Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
        h.Step();
        auto& manager = *h.scene().Find("RoomManager")->GetComponent<RoomManager>();
        auto& pools = *h.scene().Find("ObjectPool")->GetComponent<InitObjectPool>();
        engine::GameObject& cat = *h.scene().Find("Player");
        cat.transform().setPosition({cat.transform().position().x, 6, 0});
        auto& body = *cat.GetComponent<engine::Rigidbody2D>();
        body.setVelocity({25, 0});
        size_t most = 0;
        for (int frame = 0; frame < 600; ++frame) {
            h.Step();
            most = std::max(most, manager.roomsObject()->transform().childCount());
        }
        // A deadly touch freezes the cat kinematic, and a kinematic body never meets the static
        // trip wire: it would fly on through rooms that are never built.
        ASSERT_FALSE(body.isKinematic()) << "the cat died on the way";
        const float x = cat.transform().position().x;
        ASSERT_GT(x, 230);
        // A room ahead of the cat, none far behind it.
        ASSERT_NE(manager.lastRoomObject(), nullptr);
        auto* last = manager.lastRoomObject()->GetComponent<RoomGenerator>();
        EXPECT_GT(last->roomPosition, x);
        for (engine::Transform* t : manager.roomsObject()->transform().children())
            EXPECT_GT(t->gameObject().GetComponent<RoomGenerator>()->roomPosition, x - 60 - 1e-3f);
        EXPECT_LE(most, 3u);
        EXPECT_LE(manager.roomsObject()->transform().childCount(), 3u);
        // Nothing was made during the flight: every piece came from the pools made at start.
        for (auto& pool : pools.furniturePools)
            EXPECT_EQ(pool->totalCount(), 10);
        EXPECT_EQ(pools.backgroundPools[0]->totalCount(), InitObjectPool::BACKGROUND_POOL_SIZE);
        // Level with the cat: the limits; the menu stays put before the start button.
        EXPECT_NEAR(h.scene().Find("UpperLimit")->transform().position().x, x, 1.0f);
        EXPECT_NEAR(h.scene().Find("Menu")->transform().position().x, 25, 1e-4f);
    }
}
