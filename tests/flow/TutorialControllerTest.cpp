#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "flow/GameComponents.h"
#include "flow/TutorialController.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"

using namespace Brambury;

namespace {

// A cat at rest (so it may launch) with input on.
const char* kScene = R"({"scene": "Hint", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Player", "tag": "Player", "position": [4, 2, 0],
     "components": [{"type": "Rigidbody2D", "gravityScale": 0}, {"type": "PlayerStats"}]},
    {"name": "PlayerManager", "components": [{"type": "PlayerControllerPerspective", "player": "Player",
        "inputEnabled": true}]},
    {"name": "Tutorial", "components": [{"type": "TutorialController", "playerStats": "Player",
        "playerControllerPerspective": "PlayerManager", "finger": "Tutorial/Finger"}],
     "children": [{"name": "Finger"}]}
]})";

class HintTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
    }
    TutorialController& Tutorial() {
        return *h.scene().Find("Tutorial")->GetComponent<TutorialController>();
    }
    bool FingerShown() { return h.scene().Find("Tutorial/Finger", true)->activeSelf(); }
    // Steps until the finger shows (at most `frames`); false when it never did.
    bool StepUntilShown(int frames) {
        for (int i = 0; i < frames; ++i) {
            h.Step();
            if (FingerShown()) return true;
        }
        return false;
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(HintTest, TheFingerShowsOnlyAfterMoreThanThreeIdleSeconds) {
    h.Step();
    EXPECT_FALSE(FingerShown());  // hidden when it starts
    int frame = 0;
    for (; frame < 400 && !FingerShown(); ++frame) {
        h.Step();
        if (!FingerShown()) {
            EXPECT_LE(Tutorial().idleTime(), 3.0f + 1e-6f) << frame;
        }
    }
    ASSERT_TRUE(FingerShown());
    EXPECT_GT(Tutorial().idleTime(), 3.0f);
    const engine::Vec3 at = h.scene().Find("Tutorial")->transform().position();
    EXPECT_NEAR(at.x, 3.5f, 1e-5f);
    EXPECT_NEAR(at.y, 1, 1e-5f);
}

TEST_F(HintTest, TheFingerHidesAfterTwoSecondsAndTheNextHintComesLater) {
    ASSERT_TRUE(StepUntilShown(400));
    int shown = 0;
    while (FingerShown() && shown < 400) {
        h.Step();
        ++shown;
    }
    EXPECT_NEAR(shown / 60.0f, 2.0f, 0.05f);
    EXPECT_FLOAT_EQ(Tutorial().idleTime(), 0);
    // The routines started while it showed finish over the next two seconds, each resetting
    // the count; then three more idle seconds.
    int hidden = 0;
    while (!FingerShown() && hidden < 1000) {
        h.Step();
        ++hidden;
    }
    EXPECT_NEAR(hidden / 60.0f, 5.0f, 0.1f);
}

TEST_F(HintTest, AnythingButIdlingResetsTheCount) {
    auto& controller =
        *h.scene().Find("PlayerManager")->GetComponent<PlayerControllerPerspective>();
    h.Step(120);
    EXPECT_GT(Tutorial().idleTime(), 1.5f);
    controller.force = {0.1f, 0, 0};  // a drag
    h.Step();
    EXPECT_FLOAT_EQ(Tutorial().idleTime(), 0);
    controller.force = {};
    h.Step(120);
    controller.inputEnabled = false;
    h.Step();
    EXPECT_FLOAT_EQ(Tutorial().idleTime(), 0);
    controller.inputEnabled = true;
    h.Step(240);
    EXPECT_FALSE(StepUntilShown(0));
}
