#include "online/DefeatScreenManager.h"

#include "engine/anim/AnimationEvents.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "flow/GameManager.h"
#include "online/VideoAdsPlacement.h"

namespace Brambury {

void DefeatScreenManager::Register() {
    engine::ComponentRegistry::Register<DefeatScreenManager>("DefeatScreenManager")
        .RequiredField("videoAds", &DefeatScreenManager::videoAds)
        .Field("pauseButton", &DefeatScreenManager::pauseButton)
        .Field("watchFx", &DefeatScreenManager::watchFx)
        .Field("showFx", &DefeatScreenManager::showFx)
        .Field("loadingMessage", &DefeatScreenManager::loadingMessage);
    engine::AnimationEvents::Register<DefeatScreenManager>("ShowAd", &DefeatScreenManager::ShowAd);
}

void DefeatScreenManager::OnEnable() {
    busy_ = false;
    if (loadingMessage) loadingMessage->SetActive(false);
    if (videoAds) videoAds->LoadAd();
    if (pauseButton) pauseButton->setInteractable(false);
    SetEnabled(true);
    engine::AudioNodes::PlayOnMainCamera(showFx);
}

void DefeatScreenManager::SetEnabled(bool on) {
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetBool("enabled", on);
}

void DefeatScreenManager::ShowAd() {
    if (busy_) return;
    busy_ = true;
    engine::Log::Info("Defeat screen: the video for 9 lives");
    engine::AudioNodes::PlayOnMainCamera(watchFx);
    // With a video to show the screen leaves during the wait; without one it stays up and
    // says the video is loading.
    if (videoAds && videoAds->HasAdReady()) SetEnabled(false);
    StartCoroutine(AdRoutine());
}

engine::Routine DefeatScreenManager::AdRoutine() {
    co_await engine::WaitForSeconds(PRESS_SECONDS);
    if (videoAds && !videoAds->HasAdReady()) {
        engine::Log::Info("Refill: the video is still loading");
        if (loadingMessage) loadingMessage->SetActive(true);
        const engine::Ref<VideoAdsPlacement> ads = videoAds;
        const double until = engine::Time::unscaledTime + LOADING_SECONDS;
        co_await engine::WaitUntil([ads, until] {
            return !ads || ads->HasAdReady() || engine::Time::unscaledTime >= until;
        });
    }
    // It pops out rather than vanishing, over the video or the restart that follows.
    const bool popping = GameManager::PopOutEndScreen(gameObject());
    if (videoAds) {
        if (videoAds->HasAdReady()) {
            videoAds->ShowAd();
        } else {
            // Never a dead end: the refill comes as after a failed video.
            engine::Log::Warning("Refill: no video came, the lives are refilled all the same");
            videoAds->AdFinished(platform::ShowResult::Failed);
        }
    }
    if (pauseButton) pauseButton->setInteractable(true);
    if (!popping) co_return;
    co_await engine::WaitForSecondsRealtime(GameManager::END_SCREEN_OUT_SECONDS);
    gameObject().SetActive(false);
}

void DefeatScreenManager::OnDisable() {
    // However the screen goes, the pause button must not stay locked.
    busy_ = false;
    if (loadingMessage) loadingMessage->SetActive(false);
    if (pauseButton) pauseButton->setInteractable(true);
}

}  // namespace Brambury
