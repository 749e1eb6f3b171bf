// The game's flows that wait for the backend, each with replies at once, late, very late and a
// failure: start-up, the reload behind Home, a restart, sign-in and data-load failures with their
// retry, and a backend that stops answering in the middle of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LiveGame.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "flow/ConfirmationDialog.h"
#include "flow/EventManager.h"
#include "player/Camera2DFollow.h"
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
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, GameOnALink, ::testing::ValuesIn(kLinkCases), CaseName<LinkCase>);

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
    scene().Find("UI/ScreenInfo")->SetActive(false);  // the restart shows the display again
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
        EXPECT_EQ(DialogMessage(),
                  std::string("Google Failed to Authorize your login: ") +
                      (GetParam().failure ? "the backend could not be reached: Connection refused"
                                          : "the test backend failed on purpose"));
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

namespace {
// Counts the raises of one event of the bus.
class EventCounter : public engine::Component {
public:
    int count = 0;
    void Count() { ++count; }
};
}  // namespace

// The start press: one 3 s camera move, eased in and out, then the follow camera and input and
// one "GAME_STARTED"; the pause button can be tapped from the press on.
TEST_F(LiveGame, TheStartPressMovesTheCameraOnceThenTurnsInputOnAndStartsTheGameOnce) {
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    EXPECT_FALSE(engine::InputSystem::ResolveClick("BtnPause")) << "no pause on the menu";
    auto& counter = h->Create("Counter").AddComponent<EventCounter>();
    Brambury::EventManager::StartListening(
        "GAME_STARTED", Brambury::Callback::Bind(&counter, &EventCounter::Count));
    engine::Transform& camera = engine::Camera::main()->transform();
    const engine::Vec3 from = camera.position();
    auto& follow = *engine::Camera::main()->GetComponent<Brambury::Camera2DFollow>();
    // It ends where the follow camera holds the cat.
    const engine::Vec3 to =
        engine::Vec3{Cat().transform().position().x + follow.xOffset, follow.GetOffsetTarget().y,
                     GameManager::cameraPositions[1].z} +
        scene().Find("MainMenuContainer")->transform().position();

    Click("BtnStart");  // the move begins with the next frame
    EXPECT_TRUE(GameManager::gameStarted);
    EXPECT_TRUE(engine::InputSystem::ResolveClick("BtnPause")) << "the pause button shows";
    EXPECT_TRUE(scene().Find("UI/BtnPause")->GetComponent<engine::Image>()->raycastTarget);
    struct Sample {
        int frame;       // since the press
        float progress;  // quadratic ease in and out of frame / 180
    };
    int frame = 0;
    for (const Sample s : {Sample{30, 2 * (1.0f / 6) * (1.0f / 6)}, Sample{45, 0.125f},
                           Sample{90, 0.5f}, Sample{135, 0.875f}}) {
        Step(s.frame - frame);
        frame = s.frame;
        const engine::Vec3 expected = from + (to - from) * s.progress;
        EXPECT_LT((camera.position() - expected).magnitude(), 0.02f) << "frame " << s.frame;
        if (frame == 30) {
            Click("BtnStart");  // a second press changes nothing
            ++frame;
        }
    }
    Step(179 - frame);
    EXPECT_FALSE(Controller().inputEnabled);
    EXPECT_EQ(counter.count, 0);
    Step();
    EXPECT_LT((camera.position() - to).magnitude(), 1e-3f);
    EXPECT_TRUE(Controller().inputEnabled);
    EXPECT_TRUE(follow.enabled());
    EXPECT_EQ(counter.count, 1);
    // The follow camera takes over where the move stopped: no settle after it.
    float furthest = 0;
    for (int f = 0; f < 120; ++f) {
        Step();
        const engine::Vec3 held = follow.GetOffsetTarget() + engine::Vec3{0, 0, to.z};
        furthest = std::max(furthest, (camera.position() - held).magnitude());
    }
    EXPECT_LT(furthest, 0.05f) << "the camera drifted after the move";
    Seconds(2);
    EXPECT_EQ(counter.count, 1) << "the second press started no second move";
}
