// The built-in player in a run it cannot get further in (a wall no launch clears, right in front
// of the cat): it leaves the run as a person would, by the pause menu's restart (two lives), and
// when that would leave none by the pause menu's home (one life) and the confirmation's OK; then
// it starts again. Each case
// with the backend's replies at once, late and very late; the failure: the reloaded game's
// player data fails to load once, and the player presses the dialog's OK that loads it again.

#include <gtest/gtest.h>

#include <string>

#include "AdsGame.h"
#include "engine/physics/BoxCollider2D.h"
#include "player/AutoPlayer.h"

using namespace testing_support;
using Brambury::GameManager;
using engine::Log;

namespace {

class TrappedRun : public AdsGame, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        AdsGame::SetUp();
        player = &Brambury::AutoPlayer::Install(h->engine());
        platform::ServiceQueue::SetReplyDelay("", GetParam().delay);
    }
    /// A wall far taller than any launch right in front of the cat where it starts.
    void WallInFront() {
        const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
        const float half = Cat().GetComponent<engine::BoxCollider2D>()->size().x / 2;
        engine::GameObject& wall = h->Create("TrapWall");
        wall.transform().setPosition({spawn.x + half + 0.02f + 0.5f, 5, 0});
        wall.AddComponent<engine::BoxCollider2D>().setSize({1, 20});
    }
    bool Playing() { return GameManager::gameStarted && Controller().inputEnabled; }
    size_t Launches() { return Log::CountInRing("s: launch"); }
    /// Index of the first log line since the last clear holding `text`; -1: none.
    int LineOf(const std::string& text) {
        const auto ring = Log::Ring();
        for (size_t i = 0; i < ring.size(); ++i)
            if (ring[i].message.find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }

    Brambury::AutoPlayer* player = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, TrappedRun, ::testing::ValuesIn(kLinkCases), CaseName<LinkCase>);

TEST_P(TrappedRun, TheBuiltInPlayerRestartsThenGoesHomeWithItsLastLifeAndPlaysOn) {
    StorePlayer(0, 3);
    Log::ClearRing();
    LoadGame();
    ASSERT_TRUE(Until([&] { return Playing(); }, 40)) << "it presses start";
    EXPECT_EQ(Log::CountInRing("press BtnStart"), 1u) << "once, when the menu shows";
    WallInFront();
    Log::ClearRing();

    // Launches into the wall, then the pause menu's restart: a life, no run ended.
    ASSERT_TRUE(Until([] { return Log::RingContains("press BtnRestart"); }, 60));
    EXPECT_GE(Launches(), 8u);
    const int stuck = LineOf("stuck at x"), pause = LineOf("press BtnPause");
    EXPECT_NE(LineOf("restarting the run"), -1);
    EXPECT_TRUE(stuck >= 0 && stuck < pause) << "the pause button after the verdict";
    ASSERT_TRUE(Until([] { return Log::RingContains("Life taken, 1 left"); }, 2));
    EXPECT_FALSE(Log::RingContains("Run ended")) << "a restart, not a death";
    EXPECT_EQ(player->escapes(), 1);
    ASSERT_TRUE(Until([&] { return Playing() && engine::Time::timeScale == 1; }, 5))
        << "the menu closes and the run goes on";

    // Trapped again at the start, with one life: home.
    Log::ClearRing();
    if (GetParam().failure) flaky->Fail("GET", "/players/me/statistics");
    ASSERT_TRUE(Until([] { return Log::RingContains("press BtnHome"); }, 60));
    EXPECT_TRUE(Log::RingContains("going home"));
    EXPECT_FALSE(Log::RingContains("press BtnRestart"));
    ASSERT_TRUE(Until([] { return Log::RingContains("press BtnOK"); }, 5)) << "the confirmation";
    ASSERT_TRUE(Until([] { return !GameManager::gameStarted; }, 5)) << "the game reloads";
    EXPECT_FALSE(Log::RingContains("Run ended"));

    // Back at the menu (after the dialog's OK, if the load failed), start, and a new run that
    // goes further than the wall's place.
    ASSERT_TRUE(Until([&] { return Playing(); }, 60));
    EXPECT_EQ(Log::RingContains("press UI/InformationDialog/Panel/BtnOK"), GetParam().failure);
    EXPECT_EQ(Log::CountInRing("press BtnStart"), 1u);
    EXPECT_TRUE(Game().playerDataLoaded());
    EXPECT_EQ(Game().GetLives(), 1) << "back with none left, one is given";
    EXPECT_EQ(scene().Find("TrapWall"), nullptr);
    const size_t launches = Launches();
    ASSERT_TRUE(Until([&] { return Launches() > launches; }, 10)) << "and it launches again";
    EXPECT_EQ(player->escapes(), 2);
}

namespace {
class BuiltInPlayerOffline : public LiveGame {
protected:
    void SetUp() override {
        LiveGame::SetUp();
        player = &Brambury::AutoPlayer::Install(h->engine());
    }
    Brambury::AutoPlayer* player = nullptr;
};
}  // namespace

// The game stands paused under its dialog while the backend is away: no frame of that counts as
// a run that gets no further, and no press is made (the dialog would take it, and an end-of-run
// screen under it would be taken as answered); the player plays on when the game does.
TEST_F(BuiltInPlayerOffline, WaitsOutTheGamePausedForTheBackendThenPlaysOn) {
    LoadGame();
    ASSERT_TRUE(Until([&] { return GameManager::gameStarted && Controller().inputEnabled; }, 40));
    StopBackend();
    ASSERT_TRUE(Until([&] { return Shown("UI/WaitingInternetDialog/Panel"); }, 35));
    Log::ClearRing();
    Seconds(45);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0) << "still waiting";
    EXPECT_FALSE(Log::RingContains("stuck"));
    EXPECT_FALSE(Log::RingContains("press "));
    EXPECT_EQ(player->escapes(), 0);
    StartBackend();
    ASSERT_TRUE(Until(
        [&] { return engine::Time::timeScale == 1 && !Shown("UI/WaitingInternetDialog/Panel"); },
        15));
    const size_t launches = Log::CountInRing("s: launch");
    ASSERT_TRUE(Until([&] { return Log::CountInRing("s: launch") > launches; }, 30));
}

// Paused from the pause menu (by someone else than the player): the game stands, and however long
// it stands, that is no run getting no further for the player to leave.
TEST_F(BuiltInPlayerOffline, LeavesAGamePausedFromThePauseMenuAlone) {
    LoadGame();
    ASSERT_TRUE(Until([&] { return GameManager::gameStarted && Controller().inputEnabled; }, 40));
    Seconds(1);
    Click("BtnPause");
    ASSERT_TRUE(Until([&] { return engine::Time::timeScale == 0; }, 1));
    Log::ClearRing();
    Seconds(45);
    EXPECT_TRUE(Shown("UI/PauseMenu"));
    EXPECT_FALSE(Log::RingContains("stuck"));
    EXPECT_FALSE(Log::RingContains("press "));
    EXPECT_EQ(player->escapes(), 0);
}
