/*
 * Steps a small scene frame by frame to check when the tutorial's finger appears, where, for how
 * long, and what restarts its idle count. SetUp loads the scene and fires the event that starts
 * play; the tests then watch the finger's active flag and the controller's idleTime(). Frame
 * counts are read as seconds at 60 frames a second. The last test calls SetUp again for each case,
 * which replaces the scene, so component references must be fetched after it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Time.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "flow/TutorialController.h"
#include "game/GameComponents.h"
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
        // Triggered after the load, since the EventManager is itself an object of the scene.
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
    }
    TutorialController& Tutorial() {
        return *h.scene().Find("Tutorial")->GetComponent<TutorialController>();
    }
    // The finger is inactive while hidden, hence the true that lets Find return it in that state
    // too.
    bool FingerShown() { return h.scene().Find("Tutorial/Finger", true)->activeSelf(); }
    // Steps until the finger shows (at most `frames`); false when it never did.
    bool StepUntilShown(int frames) {
        for (int i = 0; i < frames; ++i) {
            h.Step();
            // Returning at once leaves the scene on the first frame with the finger visible, so a
            // caller can time its stay from there.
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
            // Checked in each hidden frame: the count may reach three seconds but not pass it
            // unseen. The small slack absorbs rounding from adding up frame times.
            EXPECT_LE(Tutorial().idleTime(), 3.0f + 1e-6f) << frame;
        }
    }
    ASSERT_TRUE(FingerShown());
    EXPECT_GT(Tutorial().idleTime(), 3.0f);
    const engine::Vec3 at = h.scene().Find("Tutorial")->transform().position();
    // The Tutorial object, the finger's parent, is placed relative to the player: (4, 2) less
    // (0.5, 1) gives (3.5, 1).
    EXPECT_NEAR(at.x, 3.5f, 1e-5f);
    EXPECT_NEAR(at.y, 1, 1e-5f);
}

TEST_F(HintTest, TheFingerHidesAfterTwoSecondsAndTheNextHintComesLater) {
    ASSERT_TRUE(StepUntilShown(400));
    int shown = 0;
    // About 120 steps are expected, and the tolerance of 0.05 s allows three frames either way.
    // The limit of 400 ends the loop if the finger stays.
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
    // Each case breaks one idle condition in begin and restores it in end, leaving the other two
    // satisfied.
    struct Case {
        const char* what;
        std::function<void(PlayerControllerPerspective&, engine::Rigidbody2D&)> begin, end;
    };
    const Case cases[] = {
        {"a drag of 0.1",
         [](auto& c, auto&) {
             // Exactly on the limit: idling needs a magnitude below 0.1, so 0.1 already counts as
             // a drag.
             c.force = {0.1f, 0, 0};
         },
         [](auto& c, auto&) { c.force = {}; }},
        {"in the air",
         [](auto&, auto& body) {
             body.setVelocity({0, -1});
         },
         [](auto&, auto& body) {
             // The scene gives the body no gravity, so zeroing its velocity is enough to bring it
             // back to rest.
             body.setVelocity({0, 0});
         }},
        {"input off", [](auto& c, auto&) { c.inputEnabled = false; },
         [](auto& c, auto&) { c.inputEnabled = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh scene, idle from the start
        auto& controller =
            *h.scene().Find("PlayerManager")->GetComponent<PlayerControllerPerspective>();
        auto& body = *h.scene().Find("Player")->GetComponent<engine::Rigidbody2D>();
        // 150 frames are 2.5 s, which builds up a large count while staying short of the three
        // seconds that show the finger.
        h.Step(150);
        ASSERT_GT(Tutorial().idleTime(), 2.4f);
        c.begin(controller, body);
        h.Step(2);
        EXPECT_FLOAT_EQ(Tutorial().idleTime(), 0);
        // Confirms that the case really breaks idling, so that the zero count above has the
        // intended cause.
        EXPECT_FALSE(h.scene().Find("Player")->GetComponent<PlayerStats>()->canJump &&
                     controller.inputEnabled && controller.force.magnitude() < 0.1f)
            << "the case is not idling";
        c.end(controller, body);
        // Three more idle seconds from here, not the half second the first count lacked.
        EXPECT_FALSE(StepUntilShown(170));
        // 170 frames are 2.83 s, too early for a hint; 20 more make 3.17 s, just past it. A count
        // kept at 2.5 s would have shown the finger after about 30.
        EXPECT_TRUE(StepUntilShown(20));
    }
}
