/*
 * Breaks a small white sprite into a grid of pieces and follows them until they are gone. The
 * fixture builds the object and collects each callback in reports, so a test can check when a
 * state was reported as well as which. Time moves only through the harness's Step, which keeps the
 * fade and the movement repeatable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/EngineComponents.h"
#include "engine/fx/SpriteShatter.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;

namespace {

struct Report {
    float elapsed;
    ShatterState state;
};

class SpriteShatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEngineComponents();
        // Four bytes a pixel, all 255, make an opaque white texture, so fading starts from full
        // alpha.
        std::vector<uint8_t> rgba(40 * 20 * 4, 255);
        auto texture = Texture2D::FromRgba(40, 20, rgba.data(), "white");
        GameObject& go = h.Create("Vase");
        go.transform().setPosition({5, 2, 0});
        renderer = &go.AddComponent<SpriteRenderer>();
        // At 100 pixels a unit the sprite is 0.4 by 0.2. The pivot is the middle of the bottom
        // edge, so the object's position lies there and not at the centre.
        renderer->sprite = Sprite::Create(texture, Rect(0, 0, 40, 20), {0.5f, 0}, 100);
        shatter = &go.AddComponent<SpriteShatter>();
        shatter->columns = 2;
        shatter->rows = 2;
        shatter->duration = 1;
    }
    // The callback writes into the fixture through this, so reports keeps growing during later
    // steps, after Break has returned.
    bool Break() {
        return shatter->Shatter(*shatter, [this](float elapsed, ShatterState state) {
            reports.push_back({elapsed, state});
        });
    }
    engine::testing::TestHarness h;
    SpriteRenderer* renderer = nullptr;
    SpriteShatter* shatter = nullptr;
    std::vector<Report> reports;
};

}  // namespace

TEST_F(SpriteShatterTest, FragmentsTileTheSpriteThenFlyApartAndFade) {
    ASSERT_TRUE(Break());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, ShatterState::Broken);
    EXPECT_FLOAT_EQ(reports[0].elapsed, 0);
    auto pieces = shatter->fragments();
    ASSERT_EQ(pieces.size(), 4u);
    // Quarters of a 0.4 × 0.2 sprite standing on its bottom edge.
    EXPECT_NEAR(pieces[0]->transform().position().x, 5 - 0.1f, 1e-4f);
    // Each piece is 0.2 by 0.1 and is placed by its centre, so the bottom row lies 0.05 above the
    // object and the top row 0.15. Piece 0 is bottom left and piece 3 top right.
    EXPECT_NEAR(pieces[0]->transform().position().y, 2 + 0.05f, 1e-4f);
    EXPECT_NEAR(pieces[3]->transform().position().x, 5 + 0.1f, 1e-4f);
    EXPECT_NEAR(pieces[3]->transform().position().y, 2 + 0.15f, 1e-4f);
    auto* fragmentSprite = pieces[0]->GetComponent<SpriteRenderer>()->sprite.get();
    EXPECT_NEAR(fragmentSprite->size().x, 0.2f, 1e-5f);

    const float left0 = pieces[0]->transform().position().x;
    const float right0 = pieces[3]->transform().position().x;
    // Part of the way through: the pieces have moved outwards and are half faded, but no second
    // report has come yet.
    h.Step(30);
    EXPECT_FALSE(renderer->enabled());  // the whole sprite is hidden once broken
    EXPECT_LT(pieces[0]->transform().position().x, left0);
    EXPECT_GT(pieces[3]->transform().position().x, right0);
    const float alpha = pieces[0]->GetComponent<SpriteRenderer>()->color.a;
    EXPECT_GT(alpha, 0.2f);
    EXPECT_LT(alpha, 0.8f);
    EXPECT_EQ(reports.size(), 1u);

    // Taken while the piece is alive, because a Ref tests false once its object is destroyed,
    // which is checked below.
    Ref<GameObject> fragment = pieces[0];
    h.Step(40);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].state, ShatterState::Faded);
    // The end is noticed on a step, so the elapsed time may lie slightly past the duration of 1.
    EXPECT_GE(reports[1].elapsed, 1);
    EXPECT_TRUE(shatter->finished());
    EXPECT_FALSE(fragment);
    EXPECT_TRUE(shatter->fragments().empty());
}

TEST_F(SpriteShatterTest, ItBreaksOnceAndNotWithoutASprite) {
    ASSERT_TRUE(Break());
    // The refused second call must not report either, so the count stays at 1.
    EXPECT_FALSE(Break());
    EXPECT_EQ(reports.size(), 1u);
    GameObject& bare = h.Create("Bare");
    auto& nothing = bare.AddComponent<SpriteShatter>();
    // This object has no SpriteRenderer, so there is nothing to cut up and the call returns false.
    EXPECT_FALSE(nothing.Shatter(nothing, [](float, ShatterState) {}));
}
