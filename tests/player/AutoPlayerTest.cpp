#include <gtest/gtest.h>

#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "player/AutoPlayer.h"

using namespace Brambury;

namespace {

// A cat on a low box, a tall box beside it with a stove top, and a wall further on.
const char* kScene = R"({"scene": "Predict", "objects": [
    {"name": "Cat", "position": [0, 1.45, 0], "components": [
        {"type": "Rigidbody2D", "freezeRotation": true}, {"type": "BoxCollider2D", "size": [1.1, 0.9]}]},
    {"name": "Low", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Stove", "position": [3, 0.5, 0], "components": [
        {"type": "BoxCollider2D", "size": [1.2, 1]}, {"type": "RestarterRoom"}]},
    {"name": "Table", "position": [6, 0.5, 0], "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Wall", "position": [9, 3, 0], "components": [{"type": "BoxCollider2D", "size": [1, 6]}]}]})";

class AutoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        h.Step(1);
    }
    engine::Rigidbody2D* Cat() {
        return h.scene().Find("Cat")->GetComponent<engine::Rigidbody2D>();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(AutoPlayerTest, PredictsWhereAndOnWhatALaunchComesDown) {
    struct Case {
        const char* what;
        engine::Vec2 velocity;
        const char* surface;  // the top face met; null: a side
        bool deadly;
    };
    const Case cases[] = {
        {"a hop lands back on the box it left", {1, 3}, "Low", false},
        {"a middling launch lands on the stove top", {3, 4}, "Stove", true},
        {"a long one on the table", {6, 4.25f}, "Table", false},
        {"a fast, high one meets the wall's side", {8, 6}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoPlayer::Landing landing;
        // The cat's own box, which the prediction starts inside, is passed over.
        ASSERT_TRUE(
            AutoPlayer::PredictLanding({0, 1.45f}, {1.1f, 0.8f}, c.velocity, Cat(), landing));
        EXPECT_EQ(landing.top, c.surface != nullptr);
        EXPECT_EQ(landing.deadly, c.deadly);
        if (c.surface) {
            // The three tops stand at one height: the face's place says which one it is.
            const engine::Vec3 at = h.scene().Find(c.surface)->transform().position();
            EXPECT_NEAR(landing.surface.center.x, at.x, 1e-3f);
            EXPECT_NEAR(landing.surface.max().y, 1.0f, 1e-3f);
        } else
            EXPECT_NEAR(landing.surface.min().x, 8.5f, 1e-3f);
    }
}

TEST_F(AutoPlayerTest, RestXTakesTheImpactAndTheSlideOffTheForwardSpeed) {
    AutoPlayer::Landing landing;
    landing.centre = {2, 1};
    landing.velocity = {3, -5};
    // 3 - 0.4 × 5 = 1 left after the impact; it slides 1² / (2 × 0.4 × 9.81).
    EXPECT_NEAR(AutoPlayer::RestX(landing, 0.4f), 2 + 1 / (2 * 0.4f * 9.81f), 1e-4f);
    landing.velocity = {1, -5};  // the impact stops it
    EXPECT_NEAR(AutoPlayer::RestX(landing, 0.4f), 2.0f, 1e-6f);
    EXPECT_NEAR(AutoPlayer::RestX(landing, 0.0f), 2.0f, 1e-6f);  // ice: no guess
}
