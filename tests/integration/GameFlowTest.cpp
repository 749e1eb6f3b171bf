// The game's flows that wait for the backend, each with replies at once, late, very late and a
// failure: start-up, the reload behind Home, a restart, sign-in and data-load failures with their
// retry, and a backend that stops answering in the middle of a run.

#include <gtest/gtest.h>

#include <string>

#include "LiveGame.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/ui/Text.h"
#include "flow/ConfirmationDialog.h"
#include "stage/RestarterRoom.h"

using namespace testing_support;
using Brambury::GameManager;
using engine::Log;

namespace {

class GameOnALink : public LiveGame, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        LiveGame::SetUp();
        platform::ServiceQueue::SetReplyDelay("", GetParam().delay);
    }

    /// Steps until the main menu is up, checking every frame before it that the cat waits
    /// where it is, out of physics, and nothing ends a run.
    ::testing::AssertionResult UntilMenuWithTheCatHeld(double seconds = 30) {
        const engine::Vec3 start = Cat().transform().position();
        for (int i = 0; i < seconds * 60 && !AtMenu(); ++i) {
            if (!Game().playerDataLoaded()) {
                if (CatBody().simulated())
                    return ::testing::AssertionFailure()
                           << "the cat falls while the data loads, frame " << i;
                if ((Cat().transform().position() - start).magnitude() > 1e-4f)
                    return ::testing::AssertionFailure() << "the cat moved while the data loads";
            }
            if (Log::RingContains("Run ended") || Log::RingContains("Life taken"))
                return ::testing::AssertionFailure() << "a run ended before it began";
            Step();
        }
        if (!AtMenu())
            return ::testing::AssertionFailure() << "no main menu in " << seconds << " s";
        return ::testing::AssertionSuccess();
    }
    /// The menu is up and the cat stands on the spawn point, in physics.
    void ExpectMenuWithTheCatOnTheSpawnPoint() {
        EXPECT_TRUE(AtMenu());
        EXPECT_FALSE(GameManager::gameStarted);
        EXPECT_TRUE(CatBody().simulated());
        const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
        EXPECT_LT((Cat().transform().position() - spawn).magnitude(), 0.05f);
        const engine::Vec3 camera = engine::Camera::main()->transform().position();
        EXPECT_LT((camera - GameManager::cameraPositions[0]).magnitude(), 1e-3f);
    }
    /// Start, the 3 s move, input on.
    void StartRun() {
        Click("BtnStart");
        Seconds(2.9);
        ASSERT_FALSE(Controller().inputEnabled) << "input waits for the end of the move";
        Seconds(0.2);
        ASSERT_TRUE(Controller().inputEnabled);
    }
    void ExpectALaunchFlies() {
        const size_t launches = Log::CountInRing("Launch: velocity");
        Launch();
        EXPECT_EQ(Log::CountInRing("Launch: velocity"), launches + 1);
        EXPECT_GT(CatBody().velocity().x, 1) << "the cat flies off to the right";
        Seconds(2);  // and lands
    }
    void KillTheCat() {
        auto* floor = scene().Find("RoomManager/BottomLimit");
        floor->GetComponent<StageGenerator::RestarterRoom>()->Kill(
            *Cat().GetComponent<engine::BoxCollider2D>());
    }
    Brambury::ConfirmationDialog& Dialog() {
        return *scene().Find("UI/InformationDialog")->GetComponent<Brambury::ConfirmationDialog>();
    }
    std::string DialogMessage() { return Dialog().message; }
    /// The information dialog is up for a new showing (not one closing from OK).
    bool DialogShown() { return Dialog().isShown() && Shown("UI/InformationDialog/Panel"); }
};

std::string CaseName(const ::testing::TestParamInfo<LinkCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, GameOnALink, ::testing::ValuesIn(kLinkCases), CaseName);

// The failure: no backend at all when the game starts; it comes a few seconds later.
TEST_P(GameOnALink, StartUpReachesTheMenuWithNineLivesAndALaunchAfterTheStartFlies) {
    if (GetParam().failure) StopBackend();
    LoadGame();
    if (GetParam().failure) {
        Seconds(6);
        EXPECT_TRUE(Shown("UI/WaitingInternetDialog/Panel"));
        EXPECT_FLOAT_EQ(engine::Time::timeScale, 0) << "the game waits, paused";
        EXPECT_FALSE(CatBody().simulated());
        StartBackend();
    }
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    ExpectMenuWithTheCatOnTheSpawnPoint();
    EXPECT_EQ(Game().GetLives(), 9);
    Seconds(3);  // the menu stands; the cat on its piece is in no danger
    EXPECT_EQ(Log::CountInRing("Life taken"), 0u);
    const auto stored = Stored();
    EXPECT_EQ(stored["lives"], "9");
    EXPECT_FALSE(stored["statistics"].contains("Total Runs"));

    StartRun();
    EXPECT_TRUE(Shown("UI/HUD"));
    ExpectALaunchFlies();
}

// The failure: the reload's statistics do not load; OK tries again.
TEST_P(GameOnALink, HomeReloadsTheGameWithOneLifeLessAndTheMenuAgain) {
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    ExpectALaunchFlies();
    if (GetParam().failure) flaky->Fail("GET", "/players/me/statistics");
    Game().ReloadScene();  // the Home confirmation's OK
    Step();
    Log::ClearRing();
    EXPECT_FALSE(GameManager::gameStarted);
    if (GetParam().failure) {
        ASSERT_TRUE(Until([&] { return DialogShown(); }, 15));
        EXPECT_EQ(DialogMessage(), "Your progress could not be loaded.");
        EXPECT_TRUE(Until([&] { return !Shown("UI/LoadingScreen/Screen"); }, 2));
        EXPECT_FALSE(CatBody().simulated());
        Seconds(0.5);
        Click("BtnOK");
    }
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    ExpectMenuWithTheCatOnTheSpawnPoint();
    EXPECT_EQ(Game().GetLives(), 8);
    EXPECT_FALSE(Log::RingContains("Signed In as")) << "still signed in: no new login";
    Seconds(2);
    EXPECT_EQ(Stored()["lives"], "8");
    EXPECT_EQ(StoredStatistic("Total Runs"), 1);
    StartRun();
    ExpectALaunchFlies();
}

// The failure: every write of the restart fails; the run goes on all the same.
TEST_P(GameOnALink, ARestartHoldsTheCatUntilTheNewFirstRoomStandsAndPlaysOn) {
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    if (GetParam().failure) flaky->Fail("POST", "/players/me/", -1);
    KillTheCat();
    ASSERT_TRUE(Until([] { return Log::RingContains("Life taken, 8 left"); }, 1.2));
    // The old rooms go at the end of this frame; the new first room stands in the next one.
    EXPECT_FALSE(CatBody().simulated());
    const engine::Vec3 camera = engine::Camera::main()->transform().position();
    EXPECT_LT((camera - GameManager::cameraPositions[1]).magnitude(), 1e-3f);
    Step();
    EXPECT_TRUE(CatBody().simulated());
    const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
    EXPECT_LT((Cat().transform().position() - spawn).magnitude(), 0.05f);
    Step();
    EXPECT_TRUE(Shown("UI/ScreenInfo"));
    EXPECT_TRUE(Controller().inputEnabled);
    EXPECT_EQ(Game().GetLives(), 8);
    Seconds(2);
    EXPECT_EQ(Log::CountInRing("Life taken"), 1u) << "the new run is not dying";
    ExpectALaunchFlies();
    Seconds(3);
    const auto stored = Stored();
    if (GetParam().failure) {
        EXPECT_TRUE(Log::RingContains("Got error setting user data"));
        EXPECT_EQ(stored["lives"], "9");
    } else {
        EXPECT_EQ(stored["lives"], "8");
        EXPECT_EQ(stored["statistics"]["Total Runs"], 1) << stored.dump();
    }
}

// Every case fails the login twice; the failure fails it without a connection at all. With
// replies at once, the second failure comes back while the dialog is still closing from OK.
TEST_P(GameOnALink, ASignInFailureShowsTheDialogAndOkSignsInAgain) {
    flaky->Fail("POST", "/login/custom", 2, GetParam().failure ? 0 : 500);
    LoadGame();
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE("showing " + std::to_string(showing));
        ASSERT_TRUE(Until([&] { return DialogShown(); }, 15));
        EXPECT_EQ(DialogMessage().rfind("Google Failed to Authorize your login: ", 0), 0u);
        EXPECT_EQ(scene()
                      .Find("UI/InformationDialog/Panel/Message", true)
                      ->GetComponent<engine::Text>()
                      ->text,
                  DialogMessage());
        EXPECT_TRUE(Until([&] { return !Shown("UI/LoadingScreen/Screen"); }, 1.1))
            << "the loading screen fades out within its second";
        Seconds(1);
        EXPECT_TRUE(DialogShown()) << "it stays until OK";
        Click("BtnOK");
        EXPECT_TRUE(Shown("UI/LoadingScreen/Screen")) << "OK tries again behind the loading screen";
    }
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    EXPECT_EQ(flaky->failed(), 2);
    EXPECT_EQ(Log::CountInRing("Signed In as"), 1u);
    EXPECT_FALSE(Shown("UI/InformationDialog/Panel"));
    ExpectMenuWithTheCatOnTheSpawnPoint();
    EXPECT_EQ(Game().GetLives(), 9);
}

// The statistics fail to load, or (the failure) the lives do.
TEST_P(GameOnALink, AFailedDataLoadShowsTheDialogAndOkLoadsAgain) {
    flaky->Fail("GET", GetParam().failure ? "/players/me/data" : "/players/me/statistics");
    LoadGame();
    ASSERT_TRUE(Until([&] { return DialogShown(); }, 15));
    EXPECT_EQ(DialogMessage(), GetParam().failure ? "Your lives could not be loaded."
                                                  : "Your progress could not be loaded.");
    EXPECT_TRUE(Until([&] { return !Shown("UI/LoadingScreen/Screen"); }, 2));
    EXPECT_FALSE(CatBody().simulated());
    Click("BtnOK");
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    ExpectMenuWithTheCatOnTheSpawnPoint();
    EXPECT_EQ(Game().GetLives(), 9);
    Seconds(1);
    EXPECT_EQ(Log::CountInRing("Successfully updated user data"), 1u) << "a new player's 9, once";
}

// The backend goes away during a run and comes back; the failure: it answers every write with
// an error while its health check still answers.
TEST_P(GameOnALink, ABackendGoneMidRunPausesTheGameUntilItAnswersAgain) {
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    if (GetParam().failure) {
        flaky->Fail("POST", "/players/me/", -1, 503);
        KillTheCat();  // at the start: no record, a silent restart
        Seconds(35);
        EXPECT_FALSE(Shown("UI/WaitingInternetDialog/Panel"));
        EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
        EXPECT_EQ(Game().GetLives(), 8) << "the game goes on from its own values";
        EXPECT_TRUE(Log::RingContains("HTTP 503"));
        ExpectALaunchFlies();
        return;
    }
    ExpectALaunchFlies();
    StopBackend();
    // Noticed at the next check (every 30 s while verified).
    ASSERT_TRUE(Until([&] { return Shown("UI/WaitingInternetDialog/Panel"); }, 35));
    Step(2);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    const engine::Vec3 paused = Cat().transform().position();
    Seconds(3);
    EXPECT_LT((Cat().transform().position() - paused).magnitude(), 1e-4f) << "paused";
    const size_t loads = Log::CountInRing("FUNCIONA");
    StartBackend();
    ASSERT_TRUE(Until(
        [&] { return engine::Time::timeScale == 1 && !Shown("UI/WaitingInternetDialog/Panel"); },
        15));
    Seconds(1);
    EXPECT_EQ(Log::CountInRing("FUNCIONA"), loads) << "the same store goes on: no restart";
    EXPECT_TRUE(GameManager::gameStarted);
    EXPECT_EQ(Game().GetLives(), 9);
    ExpectALaunchFlies();
}
