// Room variety: the game's wall tile dressed by the rooms that take it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/Random.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "stage/WallStyle.h"

using engine::GameObject;
using StageGenerator::WallStyle;

namespace {

class WallStyleTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test and calls this after h is constructed, so the
    // game's components are registered before the test body loads a scene or the tile.
    void SetUp() override { Brambury::RegisterGameComponents(); }
    engine::testing::TestHarness h;  // the game's wall tile
    const GameObject& Tile() {
        const GameObject* t =
            engine::Resources::Load("Prefabs/background/gen/background_gen/0_wall_tile");
        EXPECT_NE(t, nullptr);
        return *t;
    }
};

// A switched-off piece counts as zero, so the areas of the four paper pieces can be summed
// whichever of them are in use.
float Area(const engine::SpriteRenderer& r) {
    return r.gameObject().activeSelf() ? r.size.x * r.size.y : 0.0f;
}

}  // namespace

TEST_F(WallStyleTest, NeighbouringRoomsNeverShareASetAndARoomsTilesAllHaveIts) {
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Walls", "objects": []})"));
    engine::Random::InitState(5);
    // Peeks at the first number after seed 5, then seeds again to rewind. The draw at the end of
    // the test equals it only if nothing in between took a number from the engine's generator.
    const uint32_t engineNext = [] {
        const uint32_t v = engine::Random::NextUInt();
        engine::Random::InitState(5);
        return v;
    }();
    std::vector<int> roomSets;
    std::set<int> seen;
    for (int room = 0; room < 40; ++room) {
        GameObject& r = h.Create("Room");
        // Collects the distinct set indices of the room's five tiles; a size of one means they all
        // agree.
        std::set<int> sets;
        for (int i = 0; i < 5; ++i) {
            GameObject& tile = engine::Instantiate(Tile(), &r.transform());
            auto* style = tile.GetComponent<WallStyle>();
            style->Dress(r);
            sets.insert(style->setIndex());
        }
        ASSERT_EQ(sets.size(), 1u) << "room " << room;
        roomSets.push_back(*sets.begin());
        seen.insert(*sets.begin());
        engine::Destroy(r);
        h.Step();
    }
    // Only adjacent rooms are compared, so a set may come back after a gap: 2, 4, 2 passes and 2,
    // 2 fails.
    for (size_t i = 1; i < roomSets.size(); ++i)
        EXPECT_NE(roomSets[i], roomSets[i - 1]) << "rooms " << i - 1 << " and " << i;
    EXPECT_EQ(seen.size(), 5u) << "every set turns up";
    // Drawn from a stream of its own: the engine's sequence, and so the furniture, is untouched.
    EXPECT_EQ(engine::Random::NextUInt(), engineNext);
}

TEST_F(WallStyleTest, ThePaperLeavesTheWindowOpenAndEachSlotHangsADecorationOfTheSet) {
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Walls", "objects": []})"));
    GameObject& room = h.Create("Room");
    std::set<float> windowSpots;
    // All thirty tiles hang in one room, while the window may move from tile to tile.
    for (int i = 0; i < 30; ++i) {
        GameObject& tile = engine::Instantiate(Tile(), &room.transform());
        auto* style = tile.GetComponent<WallStyle>();
        style->Dress(room);
        SCOPED_TRACE("window at " + std::to_string(style->windowLeft()));
        windowSpots.insert(style->windowLeft());
        const auto& set = style->sets[static_cast<size_t>(style->setIndex())];
        // Paper everywhere but the 3 × 3 opening.
        float paper = 0;
        for (const char* piece : {"paper_left", "paper_right", "paper_above", "paper_below"}) {
            auto* r =
                tile.transform().Find(piece)->gameObject().GetComponent<engine::SpriteRenderer>();
            paper += Area(*r);
            if (r->gameObject().activeSelf()) {
                EXPECT_EQ(r->sharedMaterial, set.paper) << piece;
            }
        }
        EXPECT_FLOAT_EQ(paper, 10 * 8 - 3 * 3);
        const float centre = tile.transform().Find("window")->localPosition().x;
        // The window's position is its centre and windowLeft() its left edge, half of 3 apart: 1
        // gives 2.5 and 6 gives 7.5.
        EXPECT_FLOAT_EQ(centre, style->windowLeft() + 1.5f);
        // The wall beside the window is 6 wide: two slots, two different decorations of the set.
        ASSERT_EQ(style->hung().size(), 2u);
        EXPECT_NE(style->hung()[0], style->hung()[1]);
        int active = 0;
        // The children include decorations that are switched off; only the active ones are
        // checked, and they must number two like the hung slots.
        for (engine::Transform* d : tile.transform().Find("decor")->children()) {
            if (!d->gameObject().activeSelf()) continue;
            ++active;
            const std::string& name = d->gameObject().name();
            EXPECT_NE(std::find(set.decorations.begin(), set.decorations.end(), name),
                      set.decorations.end())
                << name;
            // A decoration is taken to reach 1 to each side of its centre, and touching the
            // opening is allowed. With the window at 1 the opening spans 1 to 4, so x must be at
            // most 0 or at least 5.
            const float x = d->localPosition().x;
            EXPECT_TRUE(x + 1 <= style->windowLeft() || x - 1 >= style->windowLeft() + 3)
                << name << " at " << x << " is off the window";
        }
        EXPECT_EQ(active, 2);
    }
    // Both spots must turn up within the thirty tiles, and the floats compare exactly, so a
    // slightly different value would add an element and fail.
    EXPECT_EQ(windowSpots, (std::set<float>{1, 6}));
}
