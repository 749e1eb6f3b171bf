// The pause menu over a run: it pauses while open, closes in real time, restarts only with more
// than one life, asks before Home, and hands the paused run to the settings screen; the plain
// pause toggle beside it.

#include <gtest/gtest.h>

#include <string>

#include "EndOfRunFixture.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Button.h"
#include "flow/ConfirmationDialog.h"
#include "flow/PauseMenu.h"
#include "flow/PauseMenuController.h"
#include "platform/localization/LocalizationManager.h"
#include "player/Camera2DFollow.h"
#include "player/PlayerControllerPerspective.h"

using namespace Brambury;

namespace {

// Opens the pause panel over a running scene and calls the handlers of its controller, then checks
// the time scale, the panel, the lives and the player's place. Load() starts a run with a given
// number of lives and Open() activates the panel, which stops the game clock. Closing is animated
// in unscaled time, so the tests step some frames before they look for the panel to be gone. The
// confirmation dialog and the settings screen are reached through the same controller, while the
// plain toggle is called on its own.
const char* kScene = R"({"scene": "Pause", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Localization", "components": [{"type": "LocalizationManager"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [25, 5.5, -11],
     "components": [{"type": "Camera"}, {"type": "Camera2DFollow", "xOffset": 4, "target": "Player"}]},
    {"name": "Player", "position": [10, 1, 0],
     "children": [{"name": "cat_dummy", "components": [{"type": "Animator", "controller": "Animators/cat"}]}]},
    {"name": "SpawnPoint", "position": [2, 1, 0]},
    {"name": "PlayerManager", "components": [{"type": "PlayerControllerPerspective", "player": "Player"}]},
    {"name": "HUD"},
    {"name": "UI", "components": [{"type": "Canvas"}], "children": [
        {"name": "BtnPause", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]},
        {"name": "PauseMenu", "active": false,
         "components": [{"type": "RectTransform"},
                        {"type": "Animator", "controller": "Animators/dialog", "updateMode": "UnscaledTime"},
                        {"type": "PauseMenuController", "gameManager": "GameManagerFull",
                         "confirmationDialog": "UI/Confirmation", "restartButton": "UI/PauseMenu/BtnRestart"},
                        {"type": "PauseMenu", "playerController": "PlayerManager"}],
         "children": [{"name": "BtnRestart", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]},
        {"name": "Confirmation", "components": [{"type": "ConfirmationDialog", "btnOK": "UI/Confirmation/Panel/BtnOK",
            "btnCancel": "UI/Confirmation/Panel/BtnCancel", "messageText": "UI/Confirmation/Panel/Message",
            "dialog": "UI/Confirmation/Panel"}],
         "children": [{"name": "Panel", "active": false, "children": [
            {"name": "Message", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
            {"name": "BtnOK", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]},
            {"name": "BtnCancel", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]}]}]},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "playerController": "PlayerManager", "btnPause": "UI/BtnPause", "hud": "HUD"}]}
]})";

class Pause : public testing_support::EndOfRunFixture {
protected:
    // The time scale is global: a test that ends paused would otherwise stop the game clock for
    // the next one.
    void TearDown() override {
        engine::Time::timeScale = 1;
        EndOfRunFixture::TearDown();
    }
    // Sets the scale after loading, so a pause left by an earlier case in the same test does not
    // reach the new run.
    GameManager& Load(int lives) {
        GameManager& gm = LoadRun(kScene, lives, 500);
        engine::Time::timeScale = 1;
        return gm;
    }
    // The panel starts inactive and is inactive again after closing, so the lookup passes true to
    // find it in that state too.
    engine::GameObject& Panel() { return *h.scene().Find("UI/PauseMenu", true); }
    PauseMenuController& Menu() { return *Panel().GetComponent<PauseMenuController>(); }
    // The frame after activation lets the panel's components take effect before a test reads them.
    void Open() {
        Panel().SetActive(true);  // what the pause button does
        h.Step();
    }
    engine::Button& Button(const std::string& path) {
        return *h.scene().Find(path, true)->GetComponent<engine::Button>();
    }
    PlayerControllerPerspective& Input() {
        return *h.scene().Find("PlayerManager")->GetComponent<PlayerControllerPerspective>();
    }
};

}  // namespace

// Brackets the closing time: after 14 frames (0.23 s) the panel is still there, after 16 (0.27 s)
// it is gone. The time scale returns to 1 with the panel's disappearance, not with the press.
TEST_F(Pause, OpeningPausesAndResumeRunsAgainOnceTheMenuHasClosedInRealTime) {
    Load(9);
    Open();
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    EXPECT_TRUE(Menu().isOpen());
    Menu().ResumeGame();
    Menu().ResumeGame();  // a second press while it closes changes nothing
    EXPECT_FALSE(Menu().isOpen());
    h.Step(14);  // 0.23 s of real time, the game still paused
    EXPECT_TRUE(Panel().activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    h.Step(2);
    EXPECT_FALSE(Panel().activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
}

// With 2 lives a restart is allowed and leaves 0, with 3 it leaves 1. With 1 it is refused, so the
// life stays and the menu remains open and paused.
TEST_F(Pause, RestartNeedsMoreThanOneLifeAndCostsTwo) {
    struct Case {
        int lives;
        bool restarts;
        int livesAfter;
    };
    for (const Case c : {Case{2, true, 0}, Case{3, true, 1}, Case{1, false, 1}}) {
        SCOPED_TRACE(std::to_string(c.lives) + " lives");
        Load(c.lives);
        Open();
        EXPECT_EQ(Button("UI/PauseMenu/BtnRestart").interactable(), c.restarts)
            << "shown disabled when it would do nothing";
        // Called directly, past the disabled button, so the method itself has to refuse when there
        // is a single life.
        Menu().RestartGame();
        // 20 frames are a third of a second, longer than the menu needs to close.
        h.Step(20);
        EXPECT_EQ(Lives(), c.livesAfter);
        EXPECT_EQ(Panel().activeSelf(), !c.restarts) << "a restart closes the menu";
        EXPECT_FLOAT_EQ(engine::Time::timeScale, c.restarts ? 1 : 0);
        // 2 is the x of SpawnPoint and 10 the x where the scene places the player, so this tells a
        // respawn from a run left alone.
        EXPECT_EQ(h.scene().Find("Player")->transform().position().x, c.restarts ? 2 : 10);
    }
}

// The language is changed before Home() is called, and the question must come out in German
// although the scene was loaded before the change.
TEST_F(Pause, HomeAsksInTheCurrentLanguageAndCancelLeavesTheGamePaused) {
    Load(9);
    platform::LocalizationManager::Current()->SetLanguage("German");
    Open();
    Menu().Home();
    auto* dialog = h.scene().Find("UI/Confirmation")->GetComponent<ConfirmationDialog>();
    EXPECT_TRUE(dialog->isShown());
    EXPECT_EQ(dialog->message, "Zurück zum Menü? Der Fortschritt dieser Runde geht verloren.");
    // Remembers the load counter, so a reload would be noticed even if the new scene looked the
    // same.
    const uint64_t scene = h.engine().sceneGeneration();
    // Invoking the click event runs the button's listeners without simulating a pointer.
    Button("UI/Confirmation/Panel/BtnCancel").onClick.Invoke();
    h.Step(20);
    EXPECT_FALSE(h.scene().Find("UI/Confirmation/Panel", true)->activeSelf());
    EXPECT_TRUE(Menu().isOpen());
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    EXPECT_EQ(h.engine().sceneGeneration(), scene) << "Cancel reloads nothing";
}

// The follow camera, the HUD and the settings state change within the call itself, before any
// frame. The panel closes over the next 16 frames, and unlike after Resume the time scale must
// stay 0.
TEST_F(Pause, SettingsCloseTheMenuAndKeepTheRunPausedForTheSettingsScreen) {
    Load(9);
    Open();
    Menu().Settings();
    auto* follow = h.scene().Find("Main Camera")->GetComponent<Camera2DFollow>();
    EXPECT_FALSE(follow->enabled());
    EXPECT_FALSE(h.scene().Find("HUD", true)->activeSelf());
    EXPECT_TRUE(h.scene().Find("GameManagerFull")->GetComponent<GameManager>()->settingsOpen());
    h.Step(16);
    EXPECT_FALSE(Panel().activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0) << "the settings screen gives the run back";
}

// Only a scale of exactly 1 pauses. From 0 and also from 0.5 the toggle goes to 1, so slow motion
// ends in full speed and not in a pause.
TEST_F(Pause, ThePlainToggleRunsOnlyFromExactlyOne) {
    Load(9);
    auto& toggle = *Panel().GetComponent<PauseMenu>();
    struct Case {
        float before, after;
        bool inputAfter;
    };
    for (const Case c : {Case{1, 0, false}, Case{0, 1, true}, Case{0.5f, 1, true}}) {
        SCOPED_TRACE(c.before);
        engine::Time::timeScale = c.before;
        // Starts from the opposite of the expected value, so the check below passes only if
        // Pause() really sets the input: for the case 1 to 0 it begins enabled and must end
        // disabled.
        Input().inputEnabled = !c.inputAfter;
        toggle.Pause();
        EXPECT_FLOAT_EQ(engine::Time::timeScale, c.after);
        EXPECT_EQ(Input().inputEnabled, c.inputAfter);
    }
}
