// The menus of the whole game: the leaderboard against a backend whose store holds many
// players, with replies at once, late, very late and failing; the settings stored and restored;
// the pause menu with its confirmation; Escape, the back button and focus loss.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardSeed.h"
#include "LiveGame.h"
#include "engine/audio/AudioMixer.h"
#include "engine/input/TestPointer.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "flow/PauseMenuController.h"
#include "flow/SettingsManager.h"
#include "online/RankingController.h"
#include "platform/localization/LocalizationManager.h"

using namespace testing_support;
using Brambury::GameManager;
using engine::Log;

namespace {

constexpr const char* kBoardQuery = "/leaderboards/Max%20Distance?start=0&max=100";
constexpr const char* kAroundQuery = "/leaderboards/Max%20Distance/around-me";

class Menus : public LiveGame {
protected:
    void SetUp() override {
        LiveGame::SetUp();
        engine::AudioMixer::Main().ResetParameters();
    }
    void TearDown() override {
        engine::Time::timeScale = 1;
        LiveGame::TearDown();
    }
    /// The game at its main menu.
    void AtTheMenu() {
        LoadGame();
        ASSERT_TRUE(UntilMenuWithTheCatHeld());
    }
    Brambury::RankingController& Board() {
        return *scene()
                    .Find("MainMenuContainer/Ranking/Board", true)
                    ->GetComponent<Brambury::RankingController>();
    }
    std::vector<std::string> Pinned() {
        const std::string row = "MainMenuContainer/Ranking/Board/RecordTableItem/";
        return {Text(row + "Position"), Text(row + "Name"), Text(row + "Score")};
    }
    std::string Text(const std::string& path) {
        engine::GameObject* go = scene().Find(path, true);
        return go ? go->GetComponent<engine::Text>()->text : "<" + path + " missing>";
    }
    bool Loading() { return Shown("UI/LoadingScreen/Screen"); }
    engine::Vec3 CameraAt() { return engine::Camera::main()->transform().position(); }
    bool CameraAtStation(int station) {
        return (CameraAt() - GameManager::cameraPositions[station]).magnitude() < 1e-3f;
    }
    Brambury::PauseMenuController& PauseMenu() {
        return *scene().Find("UI/PauseMenu", true)->GetComponent<Brambury::PauseMenuController>();
    }
    std::string Language() { return platform::LocalizationManager::Current()->currentLanguage(); }
    engine::Slider& Slider(const std::string& name) {
        return *scene().Find("MainMenuContainer/Settings/" + name)->GetComponent<engine::Slider>();
    }
};

class MenusOnALink : public Menus, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        Menus::SetUp();
        platform::ServiceQueue::SetReplyDelay("", GetParam().delay);
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, MenusOnALink, ::testing::ValuesIn(kLinkCases), CaseName<LinkCase>);

// 150 players at the backend, the desktop player 120th. The failure: the board's first request
// fails; the message's retry loads it.
TEST_P(MenusOnALink, TheLeaderboardComesAfterItsMoveWithThePlayerPinnedAtTheTrueRank) {
    AtTheMenu();
    SeedBoard("sqlite:" + (dir / "backend.sqlite3").string(), 150, GameManager::backendPlayerId,
              120);
    if (GetParam().failure) flaky->Fail("GET", kBoardQuery);
    Click("BtnRanking");
    Seconds(0.9);
    EXPECT_FALSE(Shown("MainMenuContainer/Ranking/Board")) << "the board waits for the move";
    EXPECT_EQ(flaky->Sent("GET", kBoardQuery), 0);
    ASSERT_TRUE(Until([&] { return Loading(); }, 0.3)) << "loading behind the loading screen";
    EXPECT_TRUE(CameraAtStation(3));
    EXPECT_TRUE(Board().rows().empty());

    if (GetParam().failure) {
        ASSERT_TRUE(
            Until([&] { return Shown("MainMenuContainer/Ranking/Board/List/FailureMessage"); },
                  GetParam().delay + 1));
        EXPECT_EQ(Text("MainMenuContainer/Ranking/Board/List/FailureMessage/Message"),
                  "The leaderboard could not be loaded.");
        EXPECT_TRUE(Until([&] { return !Loading(); }, 1.1)) << "no loading screen left up";
        EXPECT_TRUE(Board().rows().empty());
        Click("BtnRankingRetry");
        EXPECT_TRUE(Loading());
    }
    ASSERT_TRUE(Until([&] { return Board().rows().size() == 100; }, 3 * GetParam().delay + 1));
    EXPECT_EQ(Text("MainMenuContainer/Ranking/Board/List/Viewport/Content/TableItem/Name"), "")
        << "the template stays as it was";
    ASSERT_TRUE(Until([&] { return !Loading(); }, 2 * GetParam().delay + 1.2));
    EXPECT_EQ(Pinned(),
              (std::vector<std::string>{"120", "Unknown", std::to_string(SeededDistance(120))}));
    EXPECT_TRUE(Shown("MainMenuContainer/Ranking/Board/RecordTableItem"));
    EXPECT_EQ(flaky->Sent("GET", kBoardQuery), GetParam().failure ? 2 : 1);
    EXPECT_EQ(flaky->Sent("GET", kAroundQuery), 1);

    // Back to the menu, and in again: the same rows without asking again.
    Click("BtnRankingBack");
    Seconds(1.4);
    EXPECT_TRUE(CameraAtStation(0));
    EXPECT_FALSE(Shown("MainMenuContainer/Ranking/Board"));
    Click("BtnRanking");
    ASSERT_TRUE(Until([&] { return Shown("MainMenuContainer/Ranking/Board"); }, 1.2));
    Seconds(2 * GetParam().delay + 0.5);
    EXPECT_FALSE(Loading());
    EXPECT_EQ(Board().rows().size(), 100u);
    EXPECT_EQ(flaky->Sent("GET", kBoardQuery), GetParam().failure ? 2 : 1);
    EXPECT_EQ(flaky->Sent("GET", kAroundQuery), 1);
}

// Left with Escape while the board loads: the replies still put the loading screen away, and the
// next opening shows the rows with the pinned row in place. The failure: the around-me query
// fails, and the pinned row stays away.
TEST_P(MenusOnALink, ALeaderboardLeftWhileLoadingLeavesNoLoadingScreen) {
    AtTheMenu();
    SeedBoard("sqlite:" + (dir / "backend.sqlite3").string(), 30, GameManager::backendPlayerId, 5);
    if (GetParam().failure) flaky->Fail("GET", kAroundQuery);
    Click("BtnRanking");
    ASSERT_TRUE(Until([&] { return Loading(); }, 1.3));
    engine::TestPointer::Key(engine::KeyCode::Escape);
    Step();
    EXPECT_FALSE(Board().isOpen());
    ASSERT_TRUE(Until([&] { return !Loading(); }, 2 * GetParam().delay + 2.5));
    Seconds(0.5);
    EXPECT_TRUE(CameraAtStation(0));
    EXPECT_FALSE(Shown("MainMenuContainer/Ranking/Board"));
    ASSERT_EQ(Board().rows().size(), 30u);

    Click("BtnRanking");
    ASSERT_TRUE(Until([&] { return Shown("MainMenuContainer/Ranking/Board"); }, 1.2));
    Seconds(0.2);
    EXPECT_FALSE(Loading());
    EXPECT_EQ(Pinned(),
              (std::vector<std::string>{"5", "Unknown", std::to_string(SeededDistance(5))}));
    EXPECT_TRUE(Shown("MainMenuContainer/Ranking/Board/RecordTableItem"));
    // The player is on the board: the pinned row lies over the player's row.
    const auto centre = [](const engine::Component& c) {
        return c.GetComponent<engine::RectTransform>()->canvasRect().center().y;
    };
    auto* own = Board().ownRow();
    ASSERT_NE(own, nullptr);
    EXPECT_NEAR(centre(*Board().recordTableItem), centre(*own), 1e-3f);
    EXPECT_EQ(flaky->Sent("GET", kAroundQuery), 0) << "no need for the around-me query";
}

// Settings, a slider, German, back; the next start of the game finds them as they were left.
TEST_F(Menus, SettingsAreStoredWhenLeftAndComeBackAtTheNextStart) {
    AtTheMenu();
    Click("BtnSettings");
    Seconds(1.1);
    EXPECT_TRUE((CameraAt() - GameManager::cameraPositions[2]).magnitude() < 1e-3f);
    Click("MusicVolumeSlider");  // the middle of the slider
    EXPECT_NEAR(Slider("MusicVolumeSlider").value(), 0.5f, 0.02f);
    float db = 0;
    engine::AudioMixer::Main().GetFloat("MusicVolume", db);
    EXPECT_NEAR(db, Brambury::SettingsManager::LinearToDecibel(Slider("MusicVolumeSlider").value()),
                1e-4f);
    Click("Toggle_DE");
    EXPECT_EQ(Language(), "German");
    EXPECT_EQ(Text("MainMenuContainer/Settings/BtnSettingsBack/Label"), "Zurück");
    EXPECT_EQ(Text("MainMenuContainer/Settings/Title"), "Einstellungen");
    EXPECT_EQ(Text("MainMenuContainer/MainMenu/BtnStart/Label"), "Spielen")
        << "every text on screen follows";
    const float left = Slider("MusicVolumeSlider").value();
    Click("BtnSettingsBack");
    Seconds(1.1);
    EXPECT_TRUE(CameraAtStation(0));

    // The game starts again on the same data folder (what it wrote when the settings were left).
    engine::Preferences::Close();
    engine::AudioMixer::Main().ResetParameters();
    engine::Preferences::Open(dir / "preferences.json");
    LoadGame();
    Step();
    EXPECT_NEAR(Slider("MusicVolumeSlider").value(), left, 1e-6f);
    engine::AudioMixer::Main().GetFloat("MusicVolume", db);
    EXPECT_NEAR(db, Brambury::SettingsManager::LinearToDecibel(left), 1e-3f);
    EXPECT_TRUE(scene()
                    .Find("MainMenuContainer/Settings/Flags/Toggle_DE")
                    ->GetComponent<engine::Toggle>()
                    ->isOn());
    EXPECT_EQ(Language(), "German");
    EXPECT_EQ(Text("MainMenuContainer/Settings/BtnSettingsBack/Label"), "Zurück");
}

// Home, Cancel, Home again and OK: one reload, one life. The failure: the reload's statistics
// fail once; OK on the information dialog tries again.
TEST_P(MenusOnALink, HomeThroughTheConfirmationReloadsTheSceneOnce) {
    AtTheMenu();
    StartRun();
    Click("BtnPause");
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    Click("BtnHome");
    EXPECT_EQ(Text("UI/PauseConfirmation/Panel/Message"),
              "Go back to the menu? You will lose the progress of this run.");
    Click("BtnCancel");
    Seconds(0.5);
    EXPECT_FALSE(Shown("UI/PauseConfirmation/Panel"));
    EXPECT_TRUE(PauseMenu().isOpen()) << "Cancel leaves the game paused";
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    const uint64_t before = h->engine().sceneGeneration();
    if (GetParam().failure) flaky->Fail("GET", "/players/me/statistics");
    Click("BtnHome");
    Click("BtnOK");
    Seconds(0.5);
    EXPECT_EQ(h->engine().sceneGeneration(), before + 1) << "one reload, not two";
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
    EXPECT_EQ(Log::CountInRing("Life taken"), 1u);
    Log::ClearRing();  // the life the reload took
    if (GetParam().failure) {
        ASSERT_TRUE(Until([&] { return DialogShown(); }, 15));
        Click("BtnOK");
    }
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    EXPECT_EQ(h->engine().sceneGeneration(), before + 1);
    EXPECT_EQ(Game().GetLives(), 8);
}

// The pause menu's settings over a paused run, and back: the run goes on from where it was.
TEST_F(Menus, SettingsFromThePauseMenuResumeTheRunWithoutAMenuMove) {
    AtTheMenu();
    StartRun();
    Seconds(4);  // the follow camera settles on the cat, lower than the start move ends
    const engine::Vec3 play = CameraAt();
    Click("BtnPause");
    Click("BtnPauseSettings");
    Seconds(1.2);
    const engine::Vec3 container = scene().Find("MainMenuContainer")->transform().position();
    EXPECT_LT((CameraAt() - (GameManager::cameraPositions[2] + container)).magnitude(), 1e-3f);
    EXPECT_FALSE(Shown("UI/PauseMenu"));
    EXPECT_FALSE(Shown("UI/HUD"));
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    Click("BtnSettingsBack");
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
    EXPECT_TRUE(Controller().inputEnabled);
    EXPECT_TRUE(Shown("UI/HUD"));
    EXPECT_TRUE(Shown("UI/BtnPause"));
    Seconds(6);
    EXPECT_LT((CameraAt() - play).magnitude(), 0.5f) << "the follow camera is back on the cat";
    ExpectALaunchFlies();
}

// Escape, a phone's back button and focus loss, in each state of the game.
TEST_F(Menus, EscapeBackAndFocusLossStepBackOrTapThePauseButtonAsATapWould) {
    enum class Do { Escape, Back, LoseFocus };
    enum class State { Menu, Running, Paused, Confirming, MenuSettings, Leaderboard, Locked };
    struct Case {
        const char* what;
        State state;
        Do action;
        // What holds one second later.
        bool paused;
        bool pauseMenuOpen;
        int cameraStation;  // -1: not at a menu station
    };
    const Case cases[] = {
        {"Escape on the menu does nothing", State::Menu, Do::Escape, false, false, 0},
        {"focus lost on the menu does nothing", State::Menu, Do::LoseFocus, false, false, 0},
        {"focus lost in a run pauses it", State::Running, Do::LoseFocus, true, true, -1},
        {"Escape in a run pauses it", State::Running, Do::Escape, true, true, -1},
        {"back in a run pauses it", State::Running, Do::Back, true, true, -1},
        {"Escape in the pause menu resumes", State::Paused, Do::Escape, false, false, -1},
        {"focus lost in the pause menu keeps it", State::Paused, Do::LoseFocus, true, true, -1},
        {"Escape cancels the confirmation", State::Confirming, Do::Escape, true, true, -1},
        {"Escape leaves the settings", State::MenuSettings, Do::Escape, false, false, 0},
        {"back leaves the leaderboard", State::Leaderboard, Do::Back, false, false, 0},
        {"focus lost with the pause button locked", State::Locked, Do::LoseFocus, false, false, -1},
        {"Escape with the pause button locked", State::Locked, Do::Escape, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Time::timeScale = 1;
        GameManager::gameStarted = false;  // as the reload behind Home leaves it
        AtTheMenu();
        switch (c.state) {
            case State::Menu:
                break;
            case State::Running:
                StartRun();
                break;
            case State::Paused:
            case State::Confirming:
                StartRun();
                Click("BtnPause");
                if (c.state == State::Confirming) Click("BtnHome");
                break;
            case State::MenuSettings:
                Click("BtnSettings");
                Seconds(1.1);
                Slider("FxVolumeSlider").setValue(0.25f);
                break;
            case State::Leaderboard:
                Click("BtnRanking");
                Seconds(2);
                break;
            case State::Locked:
                StartRun();
                // What a dialog over the run does to the pause button.
                Game().btnPause->raycastTarget = false;
                break;
        }
        const uint64_t scene = h->engine().sceneGeneration();
        if (c.action == Do::LoseFocus)
            engine::TestPointer::LoseFocus();
        else
            engine::TestPointer::Key(c.action == Do::Escape ? engine::KeyCode::Escape
                                                            : engine::KeyCode::Back);
        Step();
        Seconds(1.5);
        EXPECT_EQ(engine::Time::timeScale == 0, c.paused);
        EXPECT_EQ(Shown("UI/PauseMenu"), c.pauseMenuOpen);
        EXPECT_FALSE(Shown("UI/PauseConfirmation/Panel"));
        EXPECT_EQ(h->engine().sceneGeneration(), scene) << "nothing reloads";
        if (c.cameraStation >= 0) {
            EXPECT_TRUE(CameraAtStation(c.cameraStation));
        }
        if (c.state == State::MenuSettings) {
            EXPECT_FALSE(Game().settingsOpen());
            EXPECT_NEAR(engine::Preferences::GetFloat("FxVolume", -1), 0.25f, 1e-6f)
                << "left through the back button: stored";
        }
        if (c.state == State::Leaderboard) {
            EXPECT_FALSE(Shown("MainMenuContainer/Ranking/Board"));
        }
    }
}
