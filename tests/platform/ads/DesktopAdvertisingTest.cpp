// The desktop advertising service: when a placement becomes ready, and how a shown
// advertisement counts down, offers its buttons and ends, each mode in turn, all on the engine's
// unscaled clock (the game is paused throughout, time scale 0).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineComponents.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TestPointer.h"
#include "engine/render/Camera.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Scene.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "platform/PlatformComponents.h"
#include "platform/ads/DesktopAdView.h"
#include "platform/ads/DesktopAdvertising.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/services/ServiceQueue.h"

namespace platform {
namespace {

using Mode = DesktopAdsOptions::Mode;

// Collects each result the service reports, with its time. It is a component so that it can also
// be the owner handed over with the callback in Show.
class Outcomes : public engine::Component {
public:
    struct Heard {
        ShowResult result;
        double at;  // unscaled seconds since the showing
    };
    std::vector<Heard> heard;
    // Set by the fixture's Show just before the service is called; the callback subtracts it, so
    // every time in the list counts from the latest showing.
    double shownAt = 0;
};

class DesktopAds : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterPlatformComponents();
        ServiceReplies::Install(h.engine());
        engine::InstallInput(h.engine());
        engine::InstallInterface(h.engine());
        h.engine().LoadEmptyScene("Ads");
        h.Create("Localization").AddComponent<LocalizationManager>();
        outcomes = &h.Create("Owner").AddComponent<Outcomes>();
        camera = &h.Create("Main Camera");
        camera->setTag("MainCamera");
        camera->AddComponent<engine::Camera>();
        // Whatever ran on scaled time would stand still here, so a countdown that moves proves
        // that it uses the unscaled clock.
        engine::Time::timeScale = 0;  // the game is paused behind the advertisement
    }
    // The time scale is static and outlives the fixture; left at 0 it would pause the tests that
    // run after this one in the same process.
    void TearDown() override { engine::Time::timeScale = 1; }

    // By default a placement is ready at the first ask, so a test that is not about waiting can
    // call IsReady once and show at once.
    DesktopAdvertising Service(Mode mode, double readyAfter = 0) {
        DesktopAdsOptions options;
        options.mode = mode;
        options.readyAfter = readyAfter;
        DesktopAdvertising ads(options);
        ads.Initialize("1234567", true);
        return ads;
    }
    // Adding 0.5 rounds to the nearest frame instead of cutting off: 4.2 s gives 252 frames, and 0
    // s gives none at all.
    void Seconds(double s) { h.Step(static_cast<int>(s * 60 + 0.5)); }
    /// Asks every frame until ready; the seconds it took.
    double UntilReady(Advertising& ads, const std::string& placement, double limit) {
        const double from = engine::Time::unscaledTime;
        // The first pass asks before any frame is stepped, so a placement ready at once takes 0 s.
        // The limit ends the loop for one that never becomes ready.
        while (!ads.IsReady(placement) && engine::Time::unscaledTime - from < limit)
            h.Step();
        return engine::Time::unscaledTime - from;
    }
    // The start time is taken before the service is called, so even a result reported during the
    // call would get a valid time. The callback holds the fixture by pointer and appends to the
    // list, which lets the tests count repeated reports.
    void Show(Advertising& ads, const std::shared_ptr<PlacementContent>& content) {
        outcomes->shownAt = engine::Time::unscaledTime;
        ads.Show(
            content,
            {*outcomes, [this](ShowResult r) {
                 outcomes->heard.push_back({r, engine::Time::unscaledTime - outcomes->shownAt});
             }});
    }
    // Null both when no advertisement was drawn and after it has gone; the tests use it for either
    // check.
    DesktopAdView* View() {
        engine::GameObject* go = engine::GameObject::Find("Advertisement");
        return go ? go->GetComponent<DesktopAdView>() : nullptr;
    }
    // A button counts as on screen when the input system can find a point at which to click it.
    bool OnScreen(const char* element) {
        return engine::InputSystem::ResolveClick(element).has_value();
    }
    // Call this only while an advertisement is up: the object and its text are used without a null
    // check.
    std::string Countdown() {
        return engine::GameObject::Find("Advertisement/CountdownPill/Countdown")
            ->GetComponent<engine::Text>()
            ->text;
    }
    // A failed assertion leaves only this helper, and the calling test goes on. The step after the
    // click gives the interface a frame to handle it, so a result can be heard as soon as this
    // returns.
    void Click(const char* element) {
        const auto at = engine::InputSystem::ResolveClick(element);
        ASSERT_TRUE(at) << element << " is not on screen";
        engine::TestPointer::Click(*at);
        h.Step();
    }

    // Sounds are looked up on the main camera's object, the one SetUp keeps for this.
    bool Heard(const char* node) { return engine::AudioNodes::IsPlaying(node, *camera); }

    engine::testing::TestHarness h;
    Outcomes* outcomes = nullptr;
    engine::GameObject* camera = nullptr;
};

TEST_F(DesktopAds, APlacementIsReadyTheSetTimeAfterItIsFirstAskedForAndNeverWhenNever) {
    struct Case {
        const char* what;
        Mode mode;
        double readyAfter;
        bool ready;
    };
    for (const Case& c :
         {Case{"at once", Mode::Finish, 0, true}, Case{"after a second", Mode::Finish, 1, true},
          Case{"after 3 s, failing ones too", Mode::Fail, 3, true},
          Case{"never", Mode::Never, 0, false}}) {
        SCOPED_TRACE(c.what);
        DesktopAdsOptions options;
        options.mode = c.mode;
        options.readyAfter = c.readyAfter;
        DesktopAdvertising ads(options);
        EXPECT_FALSE(ads.IsReady("video")) << "nothing before it is initialised";
        // Neither the ask before Initialize nor these five seconds may count towards the wait:
        // with a delay of 1 s, the time measured below would otherwise be 0.
        Seconds(5);
        ads.Initialize("1234567", false);
        // Even with a delay of 0 there is no content yet, because the placement has not been asked
        // for since Initialize.
        EXPECT_EQ(ads.GetPlacementContent("video"), nullptr);
        // The mode that never gets ready runs the whole 60 s here before it is checked.
        const double took = UntilReady(ads, "video", 60);
        if (!c.ready) {
            EXPECT_FALSE(ads.IsReady("video"));
            EXPECT_EQ(ads.GetPlacementContent("video"), nullptr);
            continue;
        }
        // Counted from the first ask, at time scale 0: the clock is the real one.
        EXPECT_NEAR(took, c.readyAfter, 1.0 / 60 + 1e-9);
        auto content = ads.GetPlacementContent("video");
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(content->showable());
        EXPECT_TRUE(content->ready());
        EXPECT_EQ(content->placementId(), "video");
        // IsReady runs first and is this placement's first ask, so with a delay of 1 or 3 s it
        // must say no although "video" is ready. With no delay it may be ready at once, hence the
        // second condition.
        EXPECT_FALSE(ads.IsReady("rewardedVideo") && c.readyAfter > 0)
            << "each placement waits for itself";
    }
}

// The view and its pictures are read when the service starts, so the frame the player asks
// for the video reads nothing (and nothing new is kept after).
TEST_F(DesktopAds, TheViewIsReadWhenTheServiceStartsNotWhenShown) {
    DesktopAdvertising ads = Service(Mode::Finish, 1);
    UntilReady(ads, "video", 5);
    ASSERT_TRUE(ads.IsReady("video"));
    // Counted once the placement is ready but before Show, so anything Show itself loaded into the
    // store would change the number.
    const size_t templates = engine::Resources::TemplateStore().objectCount();
    Show(ads, ads.GetPlacementContent("video"));
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(engine::Resources::TemplateStore().objectCount(), templates);
}

TEST_F(DesktopAds, EachModeEndsTheAdvertisementAsItsViewerWouldAndReportsOnce) {
    struct Case {
        const char* what;
        const char* placement;
        Mode mode;
        double pressAt;     // < 0: no press
        const char* press;  // the button pressed then
        ShowResult result;
        double endsAt;  // seconds after the showing
    };
    // The times follow from three lengths: a plain advertisement runs 12 s, a rewarded one 15 s,
    // and the skip mode leaves either at 5 s. A rewarded one stays up after its end until it is
    // closed, so pressing at 40 s still finishes it. A failure is reported one frame after the
    // showing.
    const Case cases[] = {
        {"a plain one watched to the end closes itself", "video", Mode::Finish, -1, "",
         ShowResult::Finished, 12},
        {"a plain one skipped at 6 s", "video", Mode::Finish, 6, "BtnSkipAd", ShowResult::Skipped,
         6},
        {"a plain one left at the first moment", "video", Mode::Skip, -1, "", ShowResult::Skipped,
         5},
        {"a rewarded one closed when it ends", "rewardedVideo", Mode::Finish, 15, "BtnCloseAd",
         ShowResult::Finished, 15},
        {"a rewarded one closed long after", "rewardedVideo", Mode::Finish, 40, "BtnCloseAd",
         ShowResult::Finished, 40},
        {"a rewarded one left at the first moment", "rewardedVideo", Mode::Skip, -1, "",
         ShowResult::Skipped, 5},
        {"a plain one that cannot play", "video", Mode::Fail, -1, "", ShowResult::Failed, 1.0 / 60},
        {"a rewarded one that cannot play", "rewardedVideo", Mode::Fail, -1, "", ShowResult::Failed,
         1.0 / 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so the results of the case before must go first; the loop
        // below runs only while this list is empty.
        outcomes->heard.clear();
        DesktopAdvertising ads = Service(c.mode);
        ASSERT_TRUE(ads.IsReady(c.placement));
        auto content = ads.GetPlacementContent(c.placement);
        Show(ads, content);
        EXPECT_FALSE(content->ready()) << "spent once shown";
        // A null pointer would satisfy this as well: what matters is that the spent content is not
        // handed out again.
        EXPECT_NE(ads.GetPlacementContent(c.placement), content) << "the next one is another";
        // A failure must arrive on a later frame, so a caller is never called back while still
        // inside its own Show.
        if (c.mode == Mode::Fail) {
            EXPECT_EQ(View(), nullptr) << "nothing is drawn";
            EXPECT_TRUE(outcomes->heard.empty()) << "never inside Show";
        } else {
            ASSERT_NE(View(), nullptr);
            EXPECT_TRUE(Heard("AdStart"));
        }
        const bool rewarded = std::string(c.placement) == "rewardedVideo";
        // Every half second until it ends: which buttons it offers then.
        for (double t = 0.5; outcomes->heard.empty() && t < 60; t += 0.5) {
            Seconds(0.5);
            // An advertisement can end by itself within this half second; its buttons are then
            // gone and must not be checked.
            if (!outcomes->heard.empty()) break;
            // The limits are inclusive: skipping is offered at exactly 5 s, and below, closing at
            // exactly 15 s.
            EXPECT_EQ(OnScreen("BtnSkipAd"), !rewarded && t >= 5) << t;
            EXPECT_EQ(OnScreen("BtnCloseAd"), rewarded && t >= 15) << t;
            // The press comes after the button checks of the same moment. Click steps a frame of
            // its own, and the result heard in it ends the loop, so the button is pressed once.
            if (c.pressAt >= 0 && t + 1e-9 >= c.pressAt) Click(c.press);
        }
        ASSERT_EQ(outcomes->heard.size(), 1u);
        EXPECT_EQ(outcomes->heard[0].result, c.result);
        // One frame of tolerance covers the step inside Click: a press at 6 s is heard at about
        // 6.017 s.
        EXPECT_NEAR(outcomes->heard[0].at, c.endsAt, 1.0 / 60 + 1e-4);
        // A failed advertisement never opened a card, so there is no closing sound to hear.
        EXPECT_EQ(Heard("AdEnd"), c.mode != Mode::Fail) << "a card that closes is heard closing";
        h.Step();
        EXPECT_EQ(View(), nullptr) << "gone once over";
        Seconds(2);
        EXPECT_EQ(outcomes->heard.size(), 1u) << "told once";
        // The same content again cannot play: it was spent.
        Show(ads, content);
        // Spent content fails on the next frame in every mode, also in those that finished or
        // skipped the first time.
        h.Step();
        ASSERT_EQ(outcomes->heard.size(), 2u);
        EXPECT_EQ(outcomes->heard[1].result, ShowResult::Failed);
    }
}

TEST_F(DesktopAds, TheCountdownShowsTheWholeSecondsLeftUntilSkipOrReward) {
    struct Case {
        const char* placement;
        double at;
        const char* countdown;
        const char* timeLeft;
    };
    // Seconds left are rounded up. At 4.2 s a plain one has 0.8 s until the skip, shown as 1, and
    // 7.8 s in all, shown as 0:08. At 3.5 s a rewarded one has 11.5 s left, shown as 12.
    for (const Case& c :
         {Case{"video", 0, "Skip in 5", "0:12"}, Case{"video", 0.5, "Skip in 5", "0:12"},
          Case{"video", 4.2, "Skip in 1", "0:08"}, Case{"video", 5, "", "0:07"},
          Case{"rewardedVideo", 0, "Reward in 15", "0:15"},
          Case{"rewardedVideo", 3.5, "Reward in 12", "0:12"},
          Case{"rewardedVideo", 15, "Reward earned!", "0:00"}}) {
        SCOPED_TRACE(std::string(c.placement) + " at " + std::to_string(c.at));
        DesktopAdvertising ads = Service(Mode::Finish);
        ASSERT_TRUE(ads.IsReady(c.placement));
        Show(ads, ads.GetPlacementContent(c.placement));
        Seconds(c.at);
        // Seconds(0) steps no frame, so the case at 0 needs one here before its texts are filled
        // in.
        h.Step(c.at == 0 ? 1 : 0);  // the view's first update
        EXPECT_EQ(Countdown(), c.countdown);
        EXPECT_EQ(
            engine::GameObject::Find("Advertisement/TimeLeft")->GetComponent<engine::Text>()->text,
            c.timeLeft);
        EXPECT_EQ(engine::GameObject::Find("Advertisement/CountdownPill/Gift") != nullptr,
                  std::string(c.placement) == "rewardedVideo");
        // The tests find the view by name, so this one has to be gone before the next case shows
        // its own; the step lets the removal take effect.
        engine::Destroy(engine::GameObject::Find("Advertisement"));
        h.Step();
    }
}

TEST_F(DesktopAds, TheAdvertisementCoversEveryOtherCanvasAndTakesTheirTaps) {
    engine::GameObject& ui = h.Create("UI");
    auto& canvas = ui.AddComponent<engine::Canvas>();
    canvas.sortingOrder = 100;
    DesktopAdvertising ads = Service(Mode::Finish);
    ASSERT_TRUE(ads.IsReady("video"));
    Show(ads, ads.GetPlacementContent("video"));
    h.Step();
    auto* adCanvas = engine::GameObject::Find("Advertisement")->GetComponent<engine::Canvas>();
    ASSERT_NE(adCanvas, nullptr);
    EXPECT_GT(adCanvas->sortingOrder, canvas.sortingOrder);
    // The hits come with the topmost first, so the first one tells which canvas a tap at this
    // point would reach.
    const auto hits = engine::EventSystem::RaycastAll({640, 360});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().canvas, adCanvas);
}

}  // namespace
}  // namespace platform
