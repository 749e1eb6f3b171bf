// The loading screen: shown on "SHOW_LOADING_SCREEN", faded out over a second of game time on
// "HIDE_LOADING_SCREEN".

#include <gtest/gtest.h>

#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"

using Brambury::EventManager;

namespace {

const char* kScene = R"({"scene": "Loading", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "LoadingScreen", "components": [{"type": "Animator", "controller": "Animators/loading_screen"},
                                             {"type": "LoadingScreenController",
                                              "loadingScreen": "LoadingScreen/Screen"}],
     "children": [{"name": "Screen", "active": false}]}]})";

class LoadingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        h.Step();  // the controller listens from its start
    }
    bool Shown() { return h.scene().Find("LoadingScreen/Screen", true)->activeSelf(); }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(LoadingScreen, HideFadesOutForASecondOfGameTime) {
    EventManager::TriggerEvent("SHOW_LOADING_SCREEN");
    EXPECT_TRUE(Shown());
    EventManager::TriggerEvent("HIDE_LOADING_SCREEN");
    h.Step(59);
    EXPECT_TRUE(Shown()) << "still fading";
    h.Step(2);
    EXPECT_FALSE(Shown());
    // Already hidden: it fades out and goes again a second later, without showing.
    EventManager::TriggerEvent("HIDE_LOADING_SCREEN");
    h.Step(61);
    EXPECT_FALSE(Shown());
}

TEST_F(LoadingScreen, AShowDuringTheFadeOutKeepsTheScreen) {
    // A failure hides it and the retry shows it again before the fade is over: the retry must
    // keep its loading screen.
    EventManager::TriggerEvent("SHOW_LOADING_SCREEN");
    EventManager::TriggerEvent("HIDE_LOADING_SCREEN");
    h.Step(30);
    EventManager::TriggerEvent("SHOW_LOADING_SCREEN");
    h.Step(120);
    EXPECT_TRUE(Shown());
    // And two hides in a row fade once, from the later one.
    EventManager::TriggerEvent("HIDE_LOADING_SCREEN");
    h.Step(30);
    EventManager::TriggerEvent("HIDE_LOADING_SCREEN");
    h.Step(45);
    EXPECT_TRUE(Shown());
    h.Step(16);
    EXPECT_FALSE(Shown());
}
