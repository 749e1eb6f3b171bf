// The revive offer, the defeat screen and the two advertisement placements behind them, with an
// advertising service the tests drive: ready at once, late, never, and each way a shown
// advertisement can end.

#include <gtest/gtest.h>

#include <string>

#include "FakeAdvertising.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TestPointer.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "flow/EndOfRunFixture.h"
#include "flow/EventManager.h"
#include "online/DefeatScreenManager.h"
#include "online/ReviveDialogManager.h"
#include "online/RewardedAdsPlacement.h"
#include "online/VideoAdsPlacement.h"
#include "player/PlayerStats.h"

using namespace Brambury;
using engine::Log;
using platform::ShowResult;
using testing_support::FakeAdvertising;

namespace {

// A button with the dialogs' look animator, bound to an operation of `target`.
std::string ButtonJson(const std::string& name, float x, const std::string& target,
                       const std::string& operation) {
    return R"({"name": ")" + name + R"(", "components": [
        {"type": "RectTransform", "anchoredPosition": [)" +
           std::to_string(x) + R"(, -100], "sizeDelta": [200, 80]},
        {"type": "Image"}, {"type": "Button"},
        {"type": "Animator", "controller": "Animators/dialog_button", "keepStateOnDisable": true},
        {"type": "ButtonBinding", "target": ")" +
           target + R"(", "operation": ")" + operation + R"("}]})";
}

const std::string kScene = R"({"scene": "Dialogs", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Player", "position": [10, 1, 0],
     "components": [{"type": "BoxCollider2D", "size": [1, 0.8]}, {"type": "PlayerStats"}],
     "children": [{"name": "cat_dummy", "components": [{"type": "Animator", "controller": "Animators/cat"}]}]},
    {"name": "SpawnPoint", "position": [2, 1, 0]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "BtnPause", "components": [{"type": "RectTransform", "anchoredPosition": [560, 300], "sizeDelta": [90, 90]},
                                          {"type": "Image"}, {"type": "Button"}]},
      {"name": "VictoryScreen", "active": false},
      {"name": "ReviveScreen", "active": false, "components": [
         {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "Animator", "controller": "Animators/end_dialog", "updateMode": "UnscaledTime"},
         {"type": "ReviveDialogManager", "rewardedAds": "Ads/RewardedAds",
          "btnYes": "Canvas/ReviveScreen/Window/BtnYes", "btnNo": "Canvas/ReviveScreen/Window/BtnNo",
          "pauseButton": "Canvas/BtnPause", "loadingMessage": "Canvas/ReviveScreen/Window/Loading",
          "reviveBotaoYesFx": "ReviveYesClick", "reviveBotaoNoFx": "ReviveNoClick",
          "reviveSwooshYesFx": "ReviveSwooshYes", "reviveSwooshNoFx": "ReviveSwooshNo",
          "showFx": "ReviveShow"}],
       "children": [{"name": "Shade", "components": [{"type": "CanvasGroup"}]},
                    {"name": "Window", "components": [{"type": "CanvasGroup"}], "children": [
                      )" + ButtonJson("BtnYes", -150, "Canvas/ReviveScreen", "OnYes") +
                           "," + ButtonJson("BtnNo", 150, "Canvas/ReviveScreen", "OnNo") + R"(,
                      {"name": "Loading", "active": false}]}]},
      {"name": "DefeatScreen", "active": false, "components": [
         {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "DefeatScreenManager", "videoAds": "Ads/VideoAds", "pauseButton": "Canvas/BtnPause",
          "loadingMessage": "Canvas/DefeatScreen/Loading", "showFx": "DefeatShow"}],
       "children": [)" + ButtonJson("BtnWatchVideo", 0, "Canvas/DefeatScreen", "ShowAd") +
                           R"(,
                    {"name": "Loading", "active": false}]}]},
    {"name": "Ads", "components": [{"type": "AdsBootstrap", "gameId": "7654321"}], "children": [
      {"name": "RewardedAds", "components": [{"type": "RewardedAdsPlacement", "gameManager": "GameManagerFull"}]},
      {"name": "VideoAds", "components": [{"type": "VideoAdsPlacement", "gameManager": "GameManagerFull"}]}]},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "victoryScreen": "Canvas/VictoryScreen", "defeatScreen": "Canvas/DefeatScreen",
        "reviveScreen": "Canvas/ReviveScreen"}]}
]})";

class Counter : public engine::Component {
public:
    int count = 0;
    void Count() { ++count; }
};

class EndDialogs : public testing_support::EndOfRunFixture {
protected:
    void SetUp() override {
        EndOfRunFixture::SetUp();
        engine::InstallInput(h.engine());
        engine::InstallInterface(h.engine());
        ads = &FakeAdvertising::Install();
    }
    void TearDown() override {
        platform::Advertising::Set(nullptr);
        engine::Time::timeScale = 1;
        EndOfRunFixture::TearDown();
    }
    /// A run that ended at `distance` with `lives` and the record `record`, its death routine
    /// run out: the revive offer is up when the numbers allow it.
    GameManager& Died(int lives, int record, float distance) {
        GameManager& gm = LoadRun(kScene, lives, record);
        gameOvers = &h.Create("GameOvers").AddComponent<Counter>();
        EventManager::StartListening("GAME_OVER", gameOvers, &Counter::Count);
        pauseClicks = &h.Create("PauseClicks").AddComponent<Counter>();
        Button("Canvas/BtnPause").onClick.AddListener(*pauseClicks, [this] {
            pauseClicks->Count();
        });
        gm.distance = distance;
        Cat().GetComponentInChildren<engine::Animator>()->SetBool("death", true);
        h.Create("Hazard").AddComponent<Counter>().StartCoroutine(gm.GameOver());
        h.Step(61);
        return gm;
    }
    void Seconds(double s) { h.Step(static_cast<int>(s * 60 + 0.5)); }
    engine::GameObject& Cat() { return *h.scene().Find("Player"); }
    engine::Button& Button(const char* path) {
        return *h.scene().Find(path, true)->GetComponent<engine::Button>();
    }
    bool Shown(const char* path) {
        engine::GameObject* go = h.scene().Find(path, true);
        return go && go->activeInHierarchy();
    }
    /// A tap where a player would tap: nothing happens unless the element takes it.
    bool Tap(const char* name) {
        const auto at = engine::InputSystem::ResolveClick(name);
        if (!at) return false;
        engine::TestPointer::Click(*at);
        h.Step();
        return true;
    }
    std::string Look(const char* path) {
        return h.scene()
            .Find(path, true)
            ->GetComponent<engine::Animator>()
            ->GetCurrentAnimatorStateInfo(0)
            .name;
    }
    RewardedAdsPlacement& Rewarded() {
        return *h.scene().Find("Ads/RewardedAds")->GetComponent<RewardedAdsPlacement>();
    }
    VideoAdsPlacement& Video() {
        return *h.scene().Find("Ads/VideoAds")->GetComponent<VideoAdsPlacement>();
    }
    bool Heard(const char* node) {
        return engine::AudioNodes::IsPlaying(node, *h.scene().Find("Main Camera"));
    }
    bool PauseTakesTaps() {
        const int before = pauseClicks->count;
        Tap("BtnPause");
        return pauseClicks->count > before;
    }

    FakeAdvertising* ads = nullptr;
    Counter* gameOvers = nullptr;
    Counter* pauseClicks = nullptr;
};

}  // namespace

TEST_F(EndDialogs, TheBootstrapInitialisesTheServiceWithTheGameId) {
    Died(5, 200, 150);
    EXPECT_TRUE(ads->initialized);
    EXPECT_EQ(ads->gameId, "7654321");
}

// One press of No: "GAME_OVER" once, 1.8 s later, the dialog gone, its buttons and the pause
// button taking taps again; presses during the routine change nothing.
TEST_F(EndDialogs, NoRaisesGameOverOnceAboutOnePointEightSecondsLater) {
    Died(5, 200, 150);
    ASSERT_TRUE(Shown("Canvas/ReviveScreen"));
    EXPECT_TRUE(Heard("ReviveShow"));
    EXPECT_FALSE(PauseTakesTaps()) << "the pause button is locked while the offer is up";
    Seconds(0.5);  // the dialog has come in
    ASSERT_TRUE(Tap("BtnNo"));
    EXPECT_FALSE(Button("Canvas/ReviveScreen/Window/BtnYes").interactable());
    EXPECT_FALSE(Tap("BtnYes") && ads->shows.size() > 0);
    Seconds(0.3);
    Tap("BtnNo");  // a second press of the same button
    Seconds(1.45);
    EXPECT_EQ(gameOvers->count, 0);
    EXPECT_TRUE(Shown("Canvas/ReviveScreen"));
    Seconds(0.1);
    EXPECT_EQ(gameOvers->count, 1);
    EXPECT_FALSE(Shown("Canvas/ReviveScreen"));
    Seconds(3);
    EXPECT_EQ(gameOvers->count, 1);
    EXPECT_EQ(Log::CountInRing("Revive offer declined"), 1u) << "the second press was ignored";
    EXPECT_EQ(Log::CountInRing("Revive offer accepted"), 0u);
    EXPECT_TRUE(ads->shows.empty());
    EXPECT_EQ(Lives(), 4) << "the end-of-run decision: a silent restart";
    EXPECT_TRUE(Button("Canvas/ReviveScreen/Window/BtnYes").interactable());
    EXPECT_TRUE(Button("Canvas/ReviveScreen/Window/BtnNo").interactable());
    EXPECT_TRUE(PauseTakesTaps());
}

// Declining with the last life opens the defeat screen: the pause button stays locked.
TEST_F(EndDialogs, ThePauseButtonStaysLockedWhenTheDeclineOpensTheDefeatScreen) {
    Died(1, 200, 150);
    Seconds(0.5);
    ASSERT_TRUE(Tap("BtnNo"));
    EXPECT_TRUE(Heard("ReviveNoClick"));
    Seconds(2);
    ASSERT_TRUE(Shown("Canvas/DefeatScreen"));
    EXPECT_TRUE(Heard("DefeatShow"));
    EXPECT_EQ(Lives(), 0);
    EXPECT_FALSE(PauseTakesTaps());
}

// The accept with a video ready: one showing, 1.8 s after the press, the dialog gone; the
// outcome half a second after the video decides. Finished: exactly one revive. Skipped or
// failed: the end-of-run decision, never a revive.
TEST_F(EndDialogs, TheAcceptShowsTheVideoAndItsOutcomeRevivesOrEndsTheRun) {
    struct Case {
        ShowResult result;
        bool revive;
    };
    for (const Case c : {Case{ShowResult::Finished, true}, Case{ShowResult::Skipped, false},
                         Case{ShowResult::Failed, false}}) {
        SCOPED_TRACE(platform::ShowResultName(c.result));
        ads = &FakeAdvertising::Install();
        ads->ready = true;
        Died(5, 200, 150);
        Seconds(0.5);
        ASSERT_TRUE(Tap("BtnYes"));
        EXPECT_FALSE(Button("Canvas/ReviveScreen/Window/BtnNo").interactable());
        Seconds(0.3);
        Tap("BtnYes");
        Seconds(1.45);
        EXPECT_TRUE(ads->shows.empty());
        Seconds(0.1);
        ASSERT_EQ(ads->shows.size(), 1u);
        EXPECT_EQ(Log::CountInRing("Revive offer accepted"), 1u) << "the second press was ignored";
        EXPECT_EQ(ads->shows[0].content->placementId(), "rewardedVideo");
        EXPECT_FALSE(Shown("Canvas/ReviveScreen"));
        EXPECT_FALSE(Shown("Canvas/ReviveScreen/Window/Loading")) << "it was ready: no wait";
        Seconds(4);  // the video plays; nothing happens until it ends
        EXPECT_EQ(Lives(), 5);
        auto* anim = Cat().GetComponentInChildren<engine::Animator>();
        EXPECT_TRUE(anim->GetBool("death"));
        ads->End(c.result);
        Seconds(0.45);
        EXPECT_FALSE(anim->GetBool("revive")) << "half a second first";
        EXPECT_EQ(Lives(), 5);
        Seconds(0.1);
        EXPECT_EQ(anim->GetBool("revive"), c.revive);
        Seconds(2);
        EXPECT_EQ(Log::CountInRing("Revive on: "), c.revive ? 1u : 0u);
        EXPECT_FALSE(anim->GetBool("death"));
        EXPECT_EQ(Lives(), c.revive ? 5 : 4) << "a revive costs nothing; otherwise a restart";
        EXPECT_EQ(ads->shows.size(), 1u);
        Log::ClearRing();
    }
}

// No video ready at the press: the dialog says it is loading and waits up to 5 s of real time
// (paused game or not), then shows the video if it came, else ends the run as a failed video
// would. Never a screen with nothing to press.
TEST_F(EndDialogs, TheAcceptWaitsUpToFiveSecondsForAVideoThenGoesOnWithoutIt) {
    struct Case {
        const char* what;
        double readyAfter;  // seconds after the press; < 0 never
        bool shown;
    };
    for (const Case c :
         {Case{"ready 2 s after the press", 2, true},
          Case{"ready 4.5 s after the press", 4.5, true}, Case{"never ready", -1, false}}) {
        SCOPED_TRACE(c.what);
        ads = &FakeAdvertising::Install();
        Died(5, 200, 150);
        Seconds(0.5);
        ASSERT_TRUE(Tap("BtnYes"));
        Seconds(0.85);
        EXPECT_TRUE(Shown("Canvas/ReviveScreen/Window/Loading"));
        double t = 0.85;
        for (; t < 8 && ads->shows.empty() && Shown("Canvas/ReviveScreen"); t += 1.0 / 60) {
            if (c.readyAfter >= 0 && t >= c.readyAfter) ads->ready = true;
            h.Step();
        }
        if (c.shown) {
            ASSERT_EQ(ads->shows.size(), 1u);
            // Ready at the next poll, then the second of leaving.
            EXPECT_NEAR(t, c.readyAfter + 1.0, 0.3);
            continue;
        }
        EXPECT_TRUE(ads->shows.empty());
        EXPECT_FALSE(Shown("Canvas/ReviveScreen"));
        EXPECT_NEAR(t, 0.8 + 5 + 1, 0.05);
        Seconds(0.6);
        EXPECT_EQ(Lives(), 4) << "the end-of-run decision, as after a failed video";
        EXPECT_EQ(Log::CountInRing("Revive on: "), 0u);
    }
}

// The dialog's close brings back the buttons' normal look for the next opening, and each
// opening starts a new wait for a video.
TEST_F(EndDialogs, TheButtonsLookNormalAgainAndEachOpeningWaitsForANewVideo) {
    GameManager& gm = Died(5, 200, 150);
    Seconds(0.5);
    ASSERT_TRUE(Tap("BtnNo"));
    Seconds(0.2);
    EXPECT_EQ(Look("Canvas/ReviveScreen/Window/BtnNo"), "Pressed");
    Seconds(2);
    ASSERT_FALSE(Shown("Canvas/ReviveScreen"));
    const size_t asks = ads->asks.size();
    Seconds(2);
    EXPECT_GT(ads->asks.size(), asks) << "the wait goes on after the dialog is gone";
    ads->ready = true;
    Seconds(0.3);
    ASSERT_TRUE(Rewarded().HasAdReady());
    // The next run's offer.
    gm.distance = 160;
    Cat().GetComponentInChildren<engine::Animator>()->SetBool("death", true);
    h.Create("Hazard2").AddComponent<Counter>().StartCoroutine(gm.GameOver());
    ads->ready = false;
    ads->asks.clear();
    Seconds(1.05);
    ASSERT_TRUE(Shown("Canvas/ReviveScreen"));
    EXPECT_FALSE(ads->asks.empty()) << "a new wait began";
    EXPECT_TRUE(Rewarded().waiting());
    h.Step();
    EXPECT_EQ(Look("Canvas/ReviveScreen/Window/BtnNo"), "Normal");
    EXPECT_EQ(Look("Canvas/ReviveScreen/Window/BtnYes"), "Normal");
    EXPECT_TRUE(Button("Canvas/ReviveScreen/Window/BtnYes").interactable());
}

// The defeat screen's video refills the lives to 9 and starts a new run from the spawn point,
// whatever its outcome; with no video at all after 5 s, the refill comes as after a failed one.
TEST_F(EndDialogs, TheDefeatVideoRefillsTheLivesWhateverItsOutcome) {
    struct Case {
        const char* what;
        bool ready;
        ShowResult result;
    };
    for (const Case c :
         {Case{"finished", true, ShowResult::Finished}, Case{"skipped", true, ShowResult::Skipped},
          Case{"failed", true, ShowResult::Failed},
          Case{"never ready", false, ShowResult::Failed}}) {
        SCOPED_TRACE(c.what);
        ads = &FakeAdvertising::Install();
        ads->ready = c.ready;
        Died(1, 500, 60);
        ASSERT_TRUE(Shown("Canvas/DefeatScreen"));
        ASSERT_EQ(Lives(), 0);
        EXPECT_FALSE(PauseTakesTaps());
        Seconds(0.5);
        ASSERT_TRUE(Tap("BtnWatchVideo"));
        Seconds(0.3);
        Tap("BtnWatchVideo");  // ignored
        Seconds(0.45);
        EXPECT_TRUE(Shown("Canvas/DefeatScreen"));
        Seconds(0.1);
        if (c.ready) {
            EXPECT_FALSE(Shown("Canvas/DefeatScreen"));
            ASSERT_EQ(ads->shows.size(), 1u);
            EXPECT_EQ(Log::CountInRing("Defeat screen: the video"), 1u) << "one press counted";
            EXPECT_EQ(ads->shows[0].content->placementId(), "video");
            EXPECT_TRUE(PauseTakesTaps());
            Seconds(3);
            EXPECT_EQ(Lives(), 0) << "nothing before the video ends";
            ads->End(c.result);
        } else {
            EXPECT_TRUE(Shown("Canvas/DefeatScreen/Loading"));
            double t = 0.85;
            for (; t < 8 && Shown("Canvas/DefeatScreen"); t += 1.0 / 60)
                h.Step();
            EXPECT_NEAR(t, 0.8 + 5, 0.05) << "5 s of waiting for a video";
            EXPECT_TRUE(ads->shows.empty());
        }
        Seconds(0.45);
        EXPECT_EQ(Lives(), 0);
        Seconds(0.1);
        EXPECT_EQ(Lives(), 9);
        EXPECT_FLOAT_EQ(Cat().transform().position().x, 2) << "a new run from the spawn point";
        EXPECT_FALSE(Cat().GetComponentInChildren<engine::Animator>()->GetBool("death"));
        EXPECT_TRUE(PauseTakesTaps());
        h.Step(2);
        EXPECT_EQ(std::count(backend->writes.begin(), backend->writes.end(), "data lives=9"), 1);
        Log::ClearRing();
    }
}

// The placements on their own: polling every 0.25 s of game time (standing still while the game
// is paused), content that is no advertisement, and ShowAd with nothing ready.
TEST_F(EndDialogs, APlacementPollsInGameTimeAndShowsNothingWithoutAnAdvertisement) {
    Died(5, 500, 60);  // no offer: a silent restart
    RewardedAdsPlacement& placement = Rewarded();
    placement.ShowAd();
    Seconds(2);
    EXPECT_TRUE(ads->shows.empty()) << "ShowAd with nothing ready does nothing";
    EXPECT_EQ(Log::CountInRing("Advertisement rewardedVideo ended"), 0u);
    EXPECT_EQ(Lives(), 4);

    ads->asks.clear();
    placement.LoadAd();
    placement.LoadAd();  // a second wait replaces the first: each asks at once
    Seconds(1.01);
    ASSERT_EQ(ads->asks.size(), 6u) << "then every 0.25 s, once";
    EXPECT_NEAR(ads->asks[5] - ads->asks[1], 1.0, 1e-3);
    EXPECT_NEAR(ads->asks[2] - ads->asks[1], 0.25, 1e-3);
    engine::Time::timeScale = 0;
    Seconds(2);
    EXPECT_EQ(ads->asks.size(), 6u) << "the waits are in game time";
    engine::Time::timeScale = 1;

    ads->showable = false;
    ads->ready = true;
    Seconds(0.3);
    EXPECT_FALSE(placement.waiting());
    EXPECT_EQ(placement.ad, nullptr) << "content that cannot be shown is no advertisement";
    placement.ShowAd();
    EXPECT_TRUE(ads->shows.empty());

    ads->showable = true;
    placement.LoadAd();
    EXPECT_TRUE(placement.HasAdReady());
    placement.ShowAd();
    EXPECT_EQ(ads->shows.size(), 1u);
    EXPECT_FALSE(placement.HasAdReady()) << "spent by its showing";
    EXPECT_NE(placement.ad, nullptr) << "kept until a later wait replaces it";
}
