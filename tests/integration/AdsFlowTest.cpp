// The end of a run through the real game and our desktop advertising service, each flow that
// waits for an advertisement with it ready at once, ready late, never ready, skipped and
// failing (and the backend's replies at once, late or very late meanwhile).

#include <gtest/gtest.h>

#include <string>

#include "AdsGame.h"
#include "engine/ui/CanvasGroup.h"
#include "player/AutoPlayer.h"
#include "player/PlayerStats.h"
#include "stage/RoomManager.h"

using namespace testing_support;
using Brambury::GameManager;
using engine::Log;
using Mode = platform::DesktopAdsOptions::Mode;

namespace {

struct AdCase {
    const char* name;
    Mode mode;
    double readyAfter;    ///< seconds after the game asks
    double backendDelay;  ///< seconds every backend reply is held back
};
void PrintTo(const AdCase& c, std::ostream* os) {
    *os << c.name;
}
const AdCase kAdCases[] = {
    {"ready at once", Mode::Finish, 0, 0}, {"ready late", Mode::Finish, 3, 0.4},
    {"never ready", Mode::Never, 0, 2},    {"skipped", Mode::Skip, 1, 0.4},
    {"failing", Mode::Fail, 1, 0},
};

class AdsFlow : public AdsGame, public ::testing::WithParamInterface<AdCase> {
protected:
    void SetUp() override {
        AdsGame::SetUp();
        UseAds(GetParam().mode, GetParam().readyAfter);
        platform::ServiceQueue::SetReplyDelay("backend", GetParam().backendDelay);
    }
    bool StoredLives(const std::string& lives) {
        return Until([&] { return Stored()["lives"] == lives; }, 6);
    }
    /// One frame's look at an end screen: a screen that goes from full view in one frame,
    /// rather than popping out, is counted in `vanished`.
    void Watch(const std::string& screen) {
        engine::GameObject* window = scene().Find(screen + "/Window", true);
        auto* group = window ? window->GetComponent<engine::CanvasGroup>() : nullptr;
        const bool shown = Shown(screen);
        if (watchedShown && !shown && watchedAlpha > 0.5f) ++vanished;
        watchedShown = shown;
        watchedAlpha = shown && group ? group->alpha : 0;
    }
    int vanished = 0;
    bool watchedShown = false;
    float watchedAlpha = 0;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Ads, AdsFlow, ::testing::ValuesIn(kAdCases), CaseName<AdCase>);

// Yes on the offer: a video watched to the end revives the cat on the last safe piece it stood
// on and the run goes on; one not ready within 5 s, skipped or failed ends the run as declining
// would (here a silent restart, one life less).
TEST_P(AdsFlow, AcceptingTheReviveOfferRevivesOnlyAfterAWatchedVideo) {
    StartARun(200, 3);
    DieAt(150);
    ASSERT_TRUE(Until([&] { return Shown("UI/ReviveScreen/Window"); }, 1.2));
    EXPECT_TRUE(PauseLocked());
    Seconds(0.5);
    Click("BtnYes");
    const auto watchScreen = [&] { Watch("UI/ReviveScreen"); };
    watchScreen();
    const bool watched = GetParam().mode == Mode::Finish;
    if (GetParam().mode == Mode::Never || GetParam().readyAfter > 1.5) {
        Seconds(0.9);
        EXPECT_TRUE(Shown("UI/ReviveScreen/Window/Loading")) << "the video is loading";
        EXPECT_TRUE(PauseLocked());
    }
    if (watched) {
        ASSERT_TRUE(Until(
            [&] {
                watchScreen();
                return Shown("Advertisement");
            },
            6));
        EXPECT_FALSE(Shown("UI/ReviveScreen"));
        EXPECT_EQ(vanished, 0) << "the offer pops out";
        ASSERT_TRUE(
            Until([] { return engine::InputSystem::ResolveClick("BtnCloseAd").has_value(); }, 16));
        EXPECT_TRUE(Dying()) << "nothing happens until the video is over";
        Click("BtnCloseAd");
        ASSERT_TRUE(Until([] { return Log::RingContains("Revive on: "); }, 2));
        EXPECT_EQ(Log::CountInRing("Revive on: SpawnPoint"), 0u) << "its piece still stands";
        Seconds(0.5);
        EXPECT_FALSE(Dying());
        EXPECT_TRUE(Controller().inputEnabled);
        EXPECT_FALSE(PauseLocked());
        EXPECT_EQ(Game().GetLives(), 3) << "a revive costs no life";
        EXPECT_EQ(Log::CountInRing("Life taken"), 0u);
        ExpectALaunchFlies();
        // One revive a run: the next death takes a life at once.
        DieAt(160);
        ASSERT_TRUE(Until([] { return Log::RingContains("Life taken, 2 left"); }, 1.5));
        EXPECT_FALSE(Shown("UI/ReviveScreen"));
        EXPECT_TRUE(StoredLives("2"));
        return;
    }
    // Skipped at 5 s, failed at once, or no video within 5 s of loading: the end of the run,
    // half a second after the video's outcome.
    ASSERT_TRUE(Until(
        [&] {
            watchScreen();
            return Log::RingContains("Life taken, 2 left");
        },
        9));
    EXPECT_EQ(vanished, 0) << "the offer pops out";
    EXPECT_EQ(Log::CountInRing("Revive on: "), 0u);
    EXPECT_EQ(Log::CountInRing("Life taken"), 1u);
    EXPECT_FALSE(Shown("UI/ReviveScreen"));
    EXPECT_FALSE(Shown("Advertisement"));
    Seconds(0.2);
    EXPECT_FALSE(Dying()) << "a new run from the spawn point";
    EXPECT_FALSE(PauseLocked());
    EXPECT_TRUE(StoredLives("2"));
    ExpectALaunchFlies();
}

// The defeat screen's video, whatever comes of it, refills the lives to 9 and starts a new run
// from the spawn point.
TEST_P(AdsFlow, TheDefeatScreensVideoRefillsTheLivesToNineWhateverItsOutcome) {
    StartARun(500, 1);
    DieAt(40);
    ASSERT_TRUE(Until([&] { return Shown("UI/DefeatScreen/Window"); }, 1.5));
    EXPECT_EQ(Game().GetLives(), 0);
    EXPECT_TRUE(PauseLocked());
    Seconds(0.6);
    const auto button = engine::InputSystem::ResolveClick("BtnWatchVideo");
    ASSERT_TRUE(button);
    Click("BtnWatchVideo");
    // However the screen goes (before the video, or as the refill restarts the run), it pops
    // out, and a second tap while it leaves asks for no second video.
    bool tapped = false;
    const auto watchScreen = [&] {
        Watch("UI/DefeatScreen");
        if (!tapped && watchedShown && watchedAlpha < 0.9f) {
            engine::TestPointer::Click(*button);
            tapped = true;
        }
    };
    ASSERT_TRUE(Until(
        [&] {
            watchScreen();
            return Game().GetLives() == 9;
        },
        0.8 + 5 + 12 + 1));
    ASSERT_TRUE(Until(
        [&] {
            watchScreen();
            return !Shown("UI/DefeatScreen");
        },
        GameManager::END_SCREEN_OUT_SECONDS + 0.05))
        << "gone once its pop-out is over";
    EXPECT_EQ(vanished, 0) << "the defeat screen pops out";
    EXPECT_TRUE(tapped);
    EXPECT_EQ(Log::CountInRing("Defeat screen: the video for 9 lives"), 1u);
    EXPECT_EQ(Log::CountInRing("Advertisement video ended: "), 1u);
    EXPECT_FALSE(Shown("UI/DefeatScreen"));
    EXPECT_FALSE(Shown("Advertisement"));
    Seconds(0.2);
    const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
    EXPECT_LT((Cat().transform().position() - spawn).magnitude(), 0.1f);
    EXPECT_FALSE(Dying());
    EXPECT_TRUE(Controller().inputEnabled);
    EXPECT_FALSE(PauseLocked());
    EXPECT_TRUE(StoredLives("9"));
    ExpectALaunchFlies();
}

namespace {
class BuiltInPlayer : public AdsGame {
protected:
    void SetUp() override {
        AdsGame::SetUp();
        player = &Brambury::AutoPlayer::Install(h->engine());
        UseAds(Mode::Finish, 1);
    }
    Brambury::AutoPlayer* player = nullptr;
};
}  // namespace

// The built-in player says yes to one offer and no to the next, watches the rewarded video to
// its end and closes it, and takes the defeat screen's video.
TEST_F(BuiltInPlayer, AnswersTheReviveOfferInTurnAndWatchesEveryVideo) {
    ASSERT_NE(player, nullptr);
    StorePlayer(200, 2);
    LoadGame();
    ASSERT_TRUE(Until([] { return GameManager::gameStarted; }, 30)) << "it presses start";
    ASSERT_TRUE(Until([&] { return Controller().inputEnabled; }, 5));
    for (int offer = 0; offer < 2; ++offer) {
        SCOPED_TRACE(offer);
        if (offer == 1) {
            ASSERT_TRUE(Until([&] { return !Dying() && Controller().inputEnabled; }, 40));
        }
        const auto ends = [] {
            return Log::CountInRing("Revive on: ") + Log::CountInRing("Life taken");
        };
        const size_t before = ends();
        DieAt(150);
        ASSERT_TRUE(Until([&] { return Shown("UI/ReviveScreen"); }, 1.2));
        ASSERT_TRUE(Until([&] { return !Shown("UI/ReviveScreen"); }, 30));
        ASSERT_TRUE(Until([&] { return ends() > before; }, 25)) << "a revive or a restart";
    }
    EXPECT_EQ(player->reviveAnswers(), 2);
    EXPECT_EQ(Log::CountInRing("Revive offer accepted"), 1u);
    EXPECT_EQ(Log::CountInRing("Revive offer declined"), 1u);
    EXPECT_EQ(Log::CountInRing("Advertisement rewardedVideo: finished"), 1u)
        << "watched to the end and closed";
    EXPECT_EQ(Log::CountInRing("press BtnSkipAd"), 0u);
    // The last life: the defeat screen, its video, nine lives.
    ASSERT_TRUE(Until([&] { return !Dying() && Controller().inputEnabled; }, 40));
    DieAt(20);
    ASSERT_TRUE(Until([&] { return Game().GetLives() == 9; }, 30));
    EXPECT_EQ(Log::CountInRing("Advertisement video: finished"), 1u);
    EXPECT_EQ(Log::CountInRing("press BtnWatchVideo"), 1u);
}

// With one life a declined offer ends the run: the defeat screen comes up in the very frame the
// offer goes, and it gets its press too, with the video ready at once, ready late or failing.
TEST_F(BuiltInPlayer, DeclinesTheOfferOnItsLastLifeThenTakesTheDefeatScreensVideo) {
    struct Case {
        const char* name;
        Mode mode;
        double readyAfter;
    };
    for (const Case c : {Case{"ready at once", Mode::Finish, 0},
                         Case{"ready late", Mode::Finish, 3}, Case{"failing", Mode::Fail, 1}}) {
        SCOPED_TRACE(c.name);
        UseAds(c.mode, c.readyAfter);
        player->SetFirstReviveAnswer(false);
        StorePlayer(200, 1);
        LoadGame();
        ASSERT_TRUE(Until([] { return GameManager::gameStarted; }, 30));
        ASSERT_TRUE(Until([&] { return Controller().inputEnabled; }, 5));
        DieAt(150);
        ASSERT_TRUE(Until([] { return Log::RingContains("Revive offer declined"); }, 5));
        ASSERT_TRUE(Until([&] { return Shown("UI/DefeatScreen/Window"); }, 3));
        EXPECT_EQ(Game().GetLives(), 0);
        ASSERT_TRUE(Until([&] { return Game().GetLives() == 9; }, 30)) << "it takes the video";
        EXPECT_EQ(Log::CountInRing("press BtnWatchVideo"), 1u);
        EXPECT_EQ(player->reviveAnswers(), 1);
        ASSERT_TRUE(Until([&] { return Log::CountInRing("s: launch") > 0 && !Dying(); }, 10))
            << "and plays on";
        h->engine().LoadEmptyScene();
        TearDown();
        SetUp();
    }
}

namespace {
class RevivePlace : public AdsGame {
protected:
    void SetUp() override {
        AdsGame::SetUp();
        UseAds(Mode::Finish, 0);
    }
    /// Yes on the offer and the whole video: where the revive put the cat.
    std::string ReviveAfterTheVideo() {
        EXPECT_TRUE(Until([&] { return Shown("UI/ReviveScreen/Window"); }, 1.2));
        Seconds(0.5);
        Click("BtnYes");
        EXPECT_TRUE(
            Until([] { return engine::InputSystem::ResolveClick("BtnCloseAd").has_value(); }, 20));
        Click("BtnCloseAd");
        EXPECT_TRUE(Until([] { return Log::RingContains("Revive on: "); }, 2));
        return Log::RingContains("Revive on: SpawnPoint") ? "SpawnPoint" : "a piece";
    }
};
}  // namespace

// The revive puts the cat on the piece it last stood on while that piece's room stands. Once
// that room has been collected behind it (the collector trails the cat by 60, and the first room
// ends at 50), the spawn point's room is gone too: the cat stands on the nearest safe piece of
// the rooms still there, never over the deadly floor.
TEST_F(RevivePlace, OnTheLastSafePieceWhileItsRoomStandsElseOnTheNearestOneStanding) {
    struct Case {
        float x;
        bool theSamePiece;
    };
    for (const Case c : {Case{100, true}, Case{110, false}}) {
        SCOPED_TRACE(c.x);
        Log::ClearRing();
        StartARun(200, 3);
        auto* stats = Cat().GetComponent<Brambury::PlayerStats>();
        ASSERT_NE(stats->LastSafeObstacle(), nullptr) << "it stands on its first piece";
        const engine::Vec3 first = stats->LastSafeObstacle()->transform().position();
        // The second room, as the trip wire would have added it on the way.
        scene().Find("RoomManager")->GetComponent<StageGenerator::RoomManager>()->CreateNewRoom(0);
        Step(2);
        DieAtX(c.x);
        EXPECT_EQ(ReviveAfterTheVideo(), "a piece");
        Seconds(1);
        const float x = Cat().transform().position().x;
        if (c.theSamePiece) {
            EXPECT_NEAR(x, first.x, 0.3f);
        } else {
            EXPECT_GT(x, 50) << "on the second room, the first one gone";
            EXPECT_LT(x, c.x) << "behind where it died";
        }
        EXPECT_FALSE(Dying()) << "alive where it stands";
        EXPECT_TRUE(Controller().inputEnabled);
        EXPECT_EQ(Log::CountInRing("Life taken"), 0u);
        h->engine().LoadEmptyScene();
        TearDown();
        SetUp();
    }
}
