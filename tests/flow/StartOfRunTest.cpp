/*
 * Checks the state a run begins from: an early start press, the pause button on the menu and the
 * language flags, then, apart from these, the volume conversions and the confirmation dialog. The
 * StartOfRun tests share one JSON scene, but each loads it itself, so that a test can write
 * preferences before the components come up. A step after the load lets the components run a
 * frame, and results are read from the scene objects or from the static GameManager::gameStarted.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"
#include "flow/ConfirmationDialog.h"
#include "flow/GameManager.h"
#include "flow/SettingsManager.h"
#include "game/GameComponents.h"
#include "player/Camera2DFollow.h"
#include "player/PlayerControllerPerspective.h"

using namespace Brambury;

namespace {

const char* kScene = R"({"scene": "Start", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera"},
                    {"type": "Camera2DFollow", "enabled": false, "xOffset": 4, "target": "Player"}]},
    {"name": "Player", "position": [27, 1.2, 0]},
    {"name": "PlayerManager", "components": [{"type": "PlayerControllerPerspective", "player": "Player"}]},
    {"name": "MainMenu", "position": [0, 0, 0]},
    {"name": "BtnPause", "components": [{"type": "Image"}, {"type": "Button"}]},
    {"name": "Flags", "children": [
        {"name": "Toggle_BR", "components": [{"type": "Toggle", "isOn": false}]},
        {"name": "Toggle_US", "components": [{"type": "Toggle", "isOn": false}]},
        {"name": "Toggle_DE", "components": [{"type": "Toggle", "isOn": false}]},
        {"name": "Toggle_ES", "components": [{"type": "Toggle", "isOn": false}]}]},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "playerController": "PlayerManager", "btnPause": "BtnPause", "mainMenuContainer": "MainMenu"}]}
]})";

class StartOfRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The scene text names its components by type, so the types have to be registered before a
        // test loads it.
        RegisterGameComponents();
        engine::Preferences::Close();
        // The flag is static and outlives the fixture and its scene. Clearing it here and again in
        // TearDown keeps a started run from leaking into the next test, whichever ran first.
        GameManager::gameStarted = false;
    }
    void TearDown() override { GameManager::gameStarted = false; }
    GameManager& Game() { return *h.scene().Find("GameManagerFull")->GetComponent<GameManager>(); }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(StartOfRun, TheStartButtonTakesNoPressBeforeThePlayerDataIsThere) {
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step();
    Game().StartButton();
    EXPECT_FALSE(GameManager::gameStarted);
    // Input is checked only after 200 more frames, so a press that was merely held back and
    // started the run later would fail too.
    h.Step(200);
    EXPECT_FALSE(
        h.scene().Find("PlayerManager")->GetComponent<PlayerControllerPerspective>()->inputEnabled);
}

TEST_F(StartOfRun, ThePauseButtonTakesNoTapsOnTheMenu) {
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step();
    EXPECT_FALSE(h.scene().Find("BtnPause")->GetComponent<engine::Image>()->raycastTarget);
}

TEST_F(StartOfRun, AStoredLanguageSwitchesItsFlagOn) {
    struct Case {
        const char* stored;
        const char* flag;
    };
    // A null flag means that no toggle may be on. German must light Toggle_DE alone, while
    // Klingon, which has no flag in the scene, must light none.
    for (const Case& c :
         {Case{"German", "Flags/Toggle_DE"}, Case{"Klingon", nullptr}, Case{"", nullptr}}) {
        // Stored before the load, because the toggles are expected to match it after the first
        // frame.
        engine::Preferences::SetString("LocalizationManager.CurrentLanguage", c.stored);
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        h.Step();
        int on = 0;
        for (const char* path :
             {"Flags/Toggle_BR", "Flags/Toggle_US", "Flags/Toggle_DE", "Flags/Toggle_ES"}) {
            const bool isOn = h.scene().Find(path)->GetComponent<engine::Toggle>()->isOn();
            on += isOn;
            if (c.flag) {
                // Compared for each path, so for German this also demands that the other three
                // toggles are off.
                EXPECT_EQ(isOn, std::string(path) == c.flag) << c.stored << " " << path;
            }
        }
        if (!c.flag) {
            EXPECT_EQ(on, 0) << c.stored;
        }
    }
}

// Decibels are 20 * log10(linear): 1 gives 0, and 0.5 gives 20 * -0.30103 = -6.0206. Zero has no
// finite logarithm, so it must give the fixed floor of -144.
TEST(Settings, DecibelConversions) {
    EXPECT_FLOAT_EQ(SettingsManager::LinearToDecibel(0), -144);
    EXPECT_FLOAT_EQ(SettingsManager::LinearToDecibel(1), 0);
    EXPECT_NEAR(SettingsManager::LinearToDecibel(0.5f), -6.0206f, 1e-3f);
    EXPECT_NEAR(SettingsManager::DecibelToLinear(SettingsManager::LinearToDecibel(0.5f)), 0.5f,
                1e-6f);
}

// Shows the dialog twice, adding an OK listener each time, and closes it first by cancel and then
// by OK. The listener of the cancelled showing must be gone by the second one.
TEST(Dialogs, OkAddedForOneShowingIsDroppedWhenTheDialogCloses) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "D", "objects": [
        {"name": "Dialog", "components": [{"type": "ConfirmationDialog", "btnOK": "Dialog/Panel/BtnOK",
            "btnCancel": "Dialog/Panel/BtnCancel", "messageText": "Dialog/Panel/Message",
            "dialog": "Dialog/Panel"}],
         "children": [{"name": "Panel", "active": false, "children": [
            {"name": "Message", "components": [{"type": "Text"}]},
            {"name": "BtnOK", "components": [{"type": "Image"}, {"type": "Button"}]},
            {"name": "BtnCancel", "components": [{"type": "Image"}, {"type": "Button"}]}]}]}]})"));
    auto* dialog = h.scene().Find("Dialog")->GetComponent<ConfirmationDialog>();
    // The panel starts inactive, so the lookups below it pass true to reach the buttons before the
    // dialog is first shown.
    auto* ok = h.scene().Find("Dialog/Panel/BtnOK", true)->GetComponent<engine::Button>();
    auto* cancel = h.scene().Find("Dialog/Panel/BtnCancel", true)->GetComponent<engine::Button>();
    int reloads = 0;
    dialog->Show();
    dialog->AddOkListener(*dialog, [&] { ++reloads; });
    cancel->onClick.Invoke();
    engine::Time::timeScale = 0;  // closing counts real time
    h.Step(30);
    // The first showing has to be fully closed before the second Show, or the test would not cover
    // a listener left from an earlier showing.
    EXPECT_FALSE(h.scene().Find("Dialog/Panel", true)->activeSelf());
    dialog->Show();
    dialog->AddOkListener(*dialog, [&] { ++reloads; });
    ok->onClick.Invoke();
    h.Step(30);
    // A count of 2 would mean that the cancelled showing's listener also ran; 0 would mean that
    // the second one was lost.
    EXPECT_EQ(reloads, 1);
}
