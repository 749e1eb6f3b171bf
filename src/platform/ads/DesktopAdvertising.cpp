/*
 * Stands in for an ad network on a desktop, with one card of its own. IsReady starts a placement's
 * wait and makes its Ad when the wait is over, GetPlacementContent hands that Ad out, and Show
 * spends it and passes its terms to a new DesktopAdView. A spent Ad no longer counts as ready, so
 * the next IsReady starts another wait. From a successful Show on, the view owns the finish
 * notification; a failed one goes through Fail.
 */
#include "platform/ads/DesktopAdvertising.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "platform/ads/DesktopAdView.h"
#include "platform/services/ServiceQueue.h"

namespace platform {

namespace {
// Failures come back as the service's replies, a frame later, never inside Show itself.
ServiceQueue& Replies() {
    // Made and registered on the first failure, once for the process; the queue is static too, so
    // the pointer stays valid.
    static ServiceQueue* queue = [] {
        static ServiceQueue q("ads");
        ServiceReplies::Add(q);
        return &q;
    }();
    return *queue;
}
}  // namespace

/// Our one advertisement, good for one showing.
class DesktopAdvertising::Ad : public PlacementContent {
public:
    Ad(std::string placementId, bool rewarded)
        : PlacementContent(std::move(placementId)), rewarded_(rewarded) {}
    bool showable() const override { return true; }
    bool ready() const override { return !shown_; }
    bool rewarded() const { return rewarded_; }
    void Spend() { shown_ = true; }

private:
    bool rewarded_;
    bool shown_ = false;
};

// Compares with the names ModeName gives, so the two cannot drift apart. The match is exact:
// "Finish" or an empty text gives nullopt.
std::optional<DesktopAdsOptions::Mode> DesktopAdsOptions::ParseMode(std::string_view text) {
    for (Mode m : {Mode::Finish, Mode::Skip, Mode::Fail, Mode::Never})
        if (text == ModeName(m)) return m;
    return std::nullopt;
}

const char* DesktopAdsOptions::ModeName(Mode mode) {
    switch (mode) {
        case Mode::Finish:
            return "finish";
        case Mode::Skip:
            return "skip";
        case Mode::Fail:
            return "fail";
        case Mode::Never:
            return "never";
    }
    return "finish";
}

DesktopAdvertising::DesktopAdvertising(DesktopAdsOptions options) : options_(std::move(options)) {}

void DesktopAdvertising::Initialize(const std::string& gameId, bool testMode) {
    initialized_ = true;
    gameId_ = gameId;
    testMode_ = testMode;
    // The view and its pictures are read now, as a network fetches its videos when it starts,
    // not in the frame the player asks for one. Show reports a view that cannot be read.
    engine::Resources::Load(kViewPrefab);
    engine::Log::Info(fmt::format("Advertising ready for game {}{} (desktop: {}, ready after {} s)",
                                  gameId, testMode ? ", test mode" : "",
                                  DesktopAdsOptions::ModeName(options_.mode), options_.readyAfter));
}

bool DesktopAdvertising::IsReady(const std::string& placementId) {
    if (!initialized_ || options_.mode == DesktopAdsOptions::Mode::Never) return false;
    Placement& p = placements_[placementId];
    // An ad not yet shown is kept however often the placement is asked for.
    if (p.ad && p.ad->ready()) return true;
    const double now = engine::Time::unscaledTime;
    // A clock that went back belongs to a new engine: the ask starts again.
    if (p.askedAt < 0 || now < p.askedAt) p.askedAt = now;
    // With readyAfter 1 and a first ask at 10 s, the answer is false until 11 s; the 1e-9 absorbs
    // rounding in the sum.
    if (now + 1e-9 < p.askedAt + options_.readyAfter) return false;
    p.ad = std::make_shared<Ad>(placementId, options_.rewardedPlacements.count(placementId) > 0);
    // Back to not asked: the next wait starts at the first ask after this ad is spent, not now.
    p.askedAt = -1;
    return true;
}

std::shared_ptr<PlacementContent> DesktopAdvertising::GetPlacementContent(
    const std::string& placementId) {
    // Looks with find, so asking for content does not create a placement. There is none until
    // IsReady has answered true.
    auto it = placements_.find(placementId);
    if (it == placements_.end() || !it->second.ad || !it->second.ad->ready()) return nullptr;
    return it->second.ad;
}

void DesktopAdvertising::Show(const std::shared_ptr<PlacementContent>& content,
                              engine::OwnedCall<ShowResult> finished) {
    // Null content and another service's content both give a null ad and are answered as failures.
    auto* ad = dynamic_cast<Ad*>(content.get());
    if (!ad) return Fail(std::move(finished), "not an advertisement of this service");
    if (!ad->ready()) return Fail(std::move(finished), "it was shown already");
    // Spent before the mode and the view are tried, so a showing that fails uses the ad up as
    // well.
    ad->Spend();
    if (options_.mode == DesktopAdsOptions::Mode::Fail)
        return Fail(std::move(finished), "the video could not be played");
    std::string error;
    const engine::GameObject* prefab = engine::Resources::Load(kViewPrefab, &error);
    DesktopAdView* view = nullptr;
    if (prefab) view = engine::Instantiate(*prefab).GetComponent<DesktopAdView>();
    // The view is null when the template could not be loaded or its instance has no DesktopAdView;
    // both are reported as one failure.
    if (!view) return Fail(std::move(finished), "nothing to draw it with: " + error);
    const bool rewarded = ad->rewarded();
    view->Play(ad->placementId(), rewarded, rewarded ? kRewardedSeconds : kVideoSeconds, kSkipAfter,
               options_.mode == DesktopAdsOptions::Mode::Skip, std::move(finished));
    engine::Log::Info("Advertisement shown: " + ad->placementId());
}

void DesktopAdvertising::Fail(engine::OwnedCall<ShowResult> finished, const std::string& why) {
    engine::Log::Warning("Advertisement failed: " + why);
    const engine::Object* owner = finished.owner().get();
    // The queue needs an owner object to submit for, and a call whose owner is gone has nobody to
    // reach.
    if (!owner) return;
    // Work and timeout give the same reply, so the listener hears Failed whichever of them the
    // queue uses.
    Replies().Submit(
        *owner, [finished] { return Reply([finished] { finished(ShowResult::Failed); }); },
        [finished] { return Reply([finished] { finished(ShowResult::Failed); }); });
}

}  // namespace platform
