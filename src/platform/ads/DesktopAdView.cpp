/*
 * Runs one advertisement card from Play to End on the engine's unscaled clock. Play stores the
 * terms and the start time, Update redraws through Refresh and ends the card when its time has
 * come, and the two buttons end it on a press. These paths meet in End, which acts once. The time
 * tests share kClockSlack, so what is drawn and what a press may do agree.
 */
#include "platform/ads/DesktopAdView.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioNodes.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/localization/LocalizationManager.h"

namespace platform {

namespace {
// A shown advertisement is over at most this far (real seconds) past its length, whatever the
// frame rate did to the sum.
constexpr double kClockSlack = 1e-6;

// Falls back twice: without a current manager the fallback language is looked up, and without an
// entry there the phrase itself is shown.
std::string Phrase(const std::string& phrase) {
    if (LocalizationManager* localization = LocalizationManager::Current())
        return localization->GetTranslation(phrase);
    const std::string english =
        LocalizationManager::Lookup(std::string(LocalizationManager::kFallbackLanguage), phrase);
    return english.empty() ? phrase : english;
}

// Whole seconds still to go, counted up (3.2 s left shows 4, as a countdown does).
int SecondsLeft(double left) {
    // The slack keeps a remainder a hair above a whole second from showing one too many: 3.0000005
    // s left shows 3, not 4.
    return std::max(0, static_cast<int>(std::ceil(left - kClockSlack)));
}

// Touches the object only when its state differs, because Refresh comes here on each frame of a
// running card.
void Show(engine::Component* c, bool on) {
    if (c && c->gameObject().activeSelf() != on) c->gameObject().SetActive(on);
}
}  // namespace

void DesktopAdView::Register() {
    engine::ComponentRegistry::Register<DesktopAdView>("DesktopAdView")
        .RequiredField("countdownText", &DesktopAdView::countdownText)
        .Field("timeText", &DesktopAdView::timeText)
        .Field("progressFill", &DesktopAdView::progressFill)
        .RequiredField("skipButton", &DesktopAdView::skipButton)
        .RequiredField("closeButton", &DesktopAdView::closeButton)
        .Field("rewardBanner", &DesktopAdView::rewardBanner)
        .Field("startFx", &DesktopAdView::startFx)
        .Field("endFx", &DesktopAdView::endFx);
}

void DesktopAdView::Awake() {
    // Cut by code: in a file the key "type" names the component, not the image's kind.
    if (progressFill) progressFill->type = engine::ImageType::Filled;
    if (skipButton)
        skipButton->onClick.AddListener(*this, [this] {
            // Tests the time itself instead of relying on the button being hidden; a rewarded card
            // refuses a skip at any time.
            if (!rewarded_ && elapsed() + kClockSlack >= skipAfter_) End(ShowResult::Skipped);
        });
    if (closeButton)
        closeButton->onClick.AddListener(*this, [this] {
            if (rewarded_ && elapsed() + kClockSlack >= seconds_) End(ShowResult::Finished);
        });
}

void DesktopAdView::Play(std::string placementId, bool rewarded, float seconds, float skipAfter,
                         bool viewerSkips, engine::OwnedCall<ShowResult> finished) {
    placementId_ = std::move(placementId);
    rewarded_ = rewarded;
    seconds_ = seconds;
    skipAfter_ = skipAfter;
    viewerSkips_ = viewerSkips;
    finished_ = std::move(finished);
    playedAt_ = engine::Time::unscaledTime;
    playing_ = true;
    ended_ = false;
    if (rewardBanner) rewardBanner->SetActive(rewarded_);
    engine::AudioNodes::PlayOnMainCamera(startFx);
    // Drawn at once, so the card does not show the template's own texts and buttons until the next
    // Update.
    Refresh();
}

double DesktopAdView::elapsed() const {
    return playing_ ? engine::Time::unscaledTime - playedAt_ : 0.0;
}

void DesktopAdView::Update() {
    if (!playing_ || ended_) return;
    Refresh();
    const double t = elapsed() + kClockSlack;
    // Tested before the length, so a plain card that passes both times in one long frame counts as
    // skipped. A rewarded card has no timed end of its own: unless viewerSkips_ is set, it waits
    // for its close button.
    if (viewerSkips_ && t >= skipAfter_) {
        End(ShowResult::Skipped);
    } else if (!rewarded_ && t >= seconds_) {
        End(ShowResult::Finished);
    }
}

void DesktopAdView::Refresh() {
    const double t = elapsed();
    const bool done = t + kClockSlack >= seconds_;
    const bool skippable = !rewarded_ && t + kClockSlack >= skipAfter_;
    Show(skipButton.get(), skippable && !done);
    Show(closeButton.get(), rewarded_ && done);
    // The clamp holds the bar at full while a finished rewarded card waits to be closed.
    if (progressFill)
        progressFill->fillAmount = std::clamp(static_cast<float>(t / seconds_), 0.f, 1.f);
    // The minutes are a fixed 0, so the length must stay below 60 s.
    if (timeText) timeText->text = fmt::format("0:{:02d}", SecondsLeft(seconds_ - t));
    if (!countdownText) return;
    if (rewarded_) {
        countdownText->text =
            done ? Phrase("REWARD EARNED")
                 : fmt::format("{} {}", Phrase("REWARD IN"), SecondsLeft(seconds_ - t));
    } else {
        countdownText->text =
            skippable ? "" : fmt::format("{} {}", Phrase("SKIP IN"), SecondsLeft(skipAfter_ - t));
    }
}

void DesktopAdView::End(ShowResult result) {
    if (ended_) return;
    // Set before anything else, so a press and an Update in the same frame, or a listener that
    // leads back here, cannot report twice.
    ended_ = true;
    engine::Log::Info(fmt::format("Advertisement {}: {}", placementId_, ShowResultName(result)));
    engine::AudioNodes::PlayOnMainCamera(endFx);  // on the camera: it outlives this card
    engine::Destroy(gameObject());
    finished_(result);
}

}  // namespace platform
