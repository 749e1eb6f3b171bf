/*
 * Carries an advertisement from waiting to game action. LoadAd starts WaitForAd, which polls the
 * service and fills `ad`; ShowAd hands that to the service with AdFinished as the reply, and
 * Outcome then pauses before calling the subclass's OnAdOutcome.
 */
#include "online/AdsPlacement.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/routine/Routine.h"

namespace Brambury {

void AdsPlacement::LoadAd() {
    // Each wait that ends overwrites `ad` with the same placement's content, so a second
    // one polling beside the first would only double the asking.
    if (waiting_) StopCoroutine(waiting_);
    waiting_ = {};
    waiting_ = StartCoroutine(WaitForAd());
}

engine::Routine AdsPlacement::WaitForAd() {
    platform::Advertising& ads = platform::Advertising::Current();
    while (!ads.IsReady(placementId))
        co_await engine::WaitForSeconds(POLL_SECONDS);
    auto content = ads.GetPlacementContent(placementId);
    // Content that cannot be shown is dropped, which also replaces an earlier `ad` with null.
    // Polling ends either way, so another try needs a new LoadAd.
    ad = content && content->showable() ? content : nullptr;
    waiting_ = {};
    if (ad) {
        engine::Log::Info("Advertisement ready: " + placementId);
    } else {
        engine::Log::Warning("Placement " + placementId + " holds nothing that can be shown");
    }
}

bool AdsPlacement::HasAdReady() const {
    // Asks the content each time, because ShowAd leaves `ad` set after handing it over.
    return ad && ad->ready();
}

void AdsPlacement::ShowAd() {
    if (!ad) return;
    platform::Advertising::Current().Show(
        ad, {*this, [this](platform::ShowResult result) { AdFinished(result); }});
}

void AdsPlacement::AdFinished(platform::ShowResult result) {
    engine::Log::Info(
        fmt::format("Advertisement {} ended: {}", placementId, platform::ShowResultName(result)));
    StartCoroutine(Outcome(result));
}

engine::Routine AdsPlacement::Outcome(platform::ShowResult result) {
    co_await engine::WaitForSeconds(OUTCOME_SECONDS);
    OnAdOutcome(result);
}

}  // namespace Brambury
