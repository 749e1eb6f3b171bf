/*
 * Runs the dialog that offers a revive for a video at the end of a run. Enabling it locks the
 * pause button, shows the run's figures and starts loading the video. The first answer sets busy_,
 * which shuts out the other, and starts a routine that lets the press show, animates the dialog
 * out and deactivates it. Accepting hands over to the rewarded video or its failure path;
 * declining raises GAME_OVER. OnDisable undoes the locks and button looks, so the dialog can be
 * used again.
 */
#include "online/ReviveDialogManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/AnimationEvents.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "flow/NumberText.h"
#include "online/DataManager.h"
#include "online/RewardedAdsPlacement.h"

namespace Brambury {

namespace {
// The buttons' looks: "Pressed" while a routine answers, "Normal" again when the dialog goes.
void SetLook(engine::Button* button, const char* look) {
    // A missing button or one without an animator is simply left as it is.
    auto* animator = button ? button->GetComponent<engine::Animator>() : nullptr;
    if (!animator) return;
    // A trigger no transition took stays set and would undo the other look a frame later.
    animator->ResetTrigger(std::string(look) == "Normal" ? "Pressed" : "Normal");
    animator->SetTrigger(look);
}
}  // namespace

void ReviveDialogManager::Register() {
    engine::ComponentRegistry::Register<ReviveDialogManager>("ReviveDialogManager")
        .RequiredField("rewardedAds", &ReviveDialogManager::rewardedAds)
        .RequiredField("btnYes", &ReviveDialogManager::btnYes)
        .RequiredField("btnNo", &ReviveDialogManager::btnNo)
        .Field("pauseButton", &ReviveDialogManager::pauseButton)
        .Field("reviveBotaoYesFx", &ReviveDialogManager::reviveBotaoYesFx)
        .Field("reviveBotaoNoFx", &ReviveDialogManager::reviveBotaoNoFx)
        .Field("reviveSwooshYesFx", &ReviveDialogManager::reviveSwooshYesFx)
        .Field("reviveSwooshNoFx", &ReviveDialogManager::reviveSwooshNoFx)
        .Field("showFx", &ReviveDialogManager::showFx)
        .Field("loadingMessage", &ReviveDialogManager::loadingMessage)
        .Field("gameManager", &ReviveDialogManager::gameManager)
        .Field("distanceText", &ReviveDialogManager::distanceText)
        .Field("recordText", &ReviveDialogManager::recordText)
        .Field("recordBar", &ReviveDialogManager::recordBar);
    engine::AnimationEvents::Register<ReviveDialogManager>("OnYes", &ReviveDialogManager::OnYes);
    engine::AnimationEvents::Register<ReviveDialogManager>("OnNo", &ReviveDialogManager::OnNo);
}

void ReviveDialogManager::OnEnable() {
    busy_ = false;
    if (pauseButton) pauseButton->setInteractable(false);
    if (loadingMessage) loadingMessage->SetActive(false);
    ShowRunFigures();
    // Asked for as the dialog opens, so the video can load while the player is still deciding.
    if (rewardedAds) rewardedAds->LoadAd();
    SetEnabled(true);
    engine::AudioNodes::PlayOnMainCamera(showFx);
}

// Both figures are rounded down before the division, so the bar agrees with the numbers shown:
// 750.9 against a record of 1000.4 gives 750 / 1000, a fill of 0.75. A run beyond the record is
// held at 1, and a record of 0 leaves the bar empty instead of dividing by it. Without a game
// manager or store the matching text keeps what it had.
void ReviveDialogManager::ShowRunFigures() {
    const float distance = gameManager ? std::floor(gameManager->distance) : 0.0f;
    GameData::DataManager* store = GameData::DataManager::Current();
    const float record = store ? std::floor(store->GetMaxDistance()) : 0.0f;
    if (distanceText && gameManager) distanceText->text = NumberText(distance);
    if (recordText && store) recordText->text = NumberText(record);
    if (recordBar) {
        // Cut by code: in a file the key "type" names the component, not the image's kind.
        recordBar->type = engine::ImageType::Filled;
        recordBar->fillAmount = record > 0 ? std::clamp(distance / record, 0.0f, 1.0f) : 0.0f;
    }
}

void ReviveDialogManager::SetEnabled(bool on) {
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetBool("enabled", on);
}

// busy_ is set before anything else happens, so a second tap or a tap on the other button cannot
// start another routine. It is cleared when the dialog is disabled or enabled again.
void ReviveDialogManager::OnYes() {
    if (busy_) return;
    busy_ = true;
    engine::Log::Info("Revive offer accepted");
    engine::AudioNodes::PlayOnMainCamera(reviveBotaoYesFx);
    // Only the other button is locked; the pressed one keeps its state and plays its "Pressed"
    // look, while busy_ swallows its further taps.
    if (btnNo) btnNo->setInteractable(false);
    SetLook(btnYes.get(), "Pressed");
    StartCoroutine(AcceptRoutine());
}

void ReviveDialogManager::OnNo() {
    if (busy_) return;
    busy_ = true;
    engine::Log::Info("Revive offer declined");
    engine::AudioNodes::PlayOnMainCamera(reviveBotaoNoFx);
    if (btnYes) btnYes->setInteractable(false);
    SetLook(btnNo.get(), "Pressed");
    StartCoroutine(DeclineRoutine());
}

// The order is press, optional wait for the video, leave, then the video. With no rewardedAds the
// waiting part is skipped.
engine::Routine ReviveDialogManager::AcceptRoutine() {
    co_await engine::WaitForSeconds(PRESS_SECONDS);
    if (rewardedAds && !rewardedAds->HasAdReady()) {
        engine::Log::Info("Revive: the video is still loading");
        if (loadingMessage) loadingMessage->SetActive(true);
        // The condition holds its own reference and deadline and does not reach into the dialog.
        // It ends when the placement is gone, the video is ready or the time is up; the deadline
        // uses unscaled time, so it also comes while game time is stopped.
        const engine::Ref<RewardedAdsPlacement> ads = rewardedAds;
        const double until = engine::Time::unscaledTime + LOADING_SECONDS;
        co_await engine::WaitUntil([ads, until] {
            return !ads || ads->HasAdReady() || engine::Time::unscaledTime >= until;
        });
        if (loadingMessage) loadingMessage->SetActive(false);
    }
    engine::AudioNodes::PlayOnMainCamera(reviveSwooshYesFx);
    SetEnabled(false);
    co_await engine::WaitForSeconds(LEAVE_SECONDS);
    if (rewardedAds) {
        // Asked again because the wait may have ended on its deadline, with still no video to
        // show.
        if (rewardedAds->HasAdReady()) {
            rewardedAds->ShowAd();
        } else {
            // Never a dead end: without a video the run ends as after a failed one.
            engine::Log::Warning("Revive: no video came, the run ends");
            rewardedAds->AdFinished(platform::ShowResult::Failed);
        }
    }
    // Comes last: it triggers OnDisable, which frees the pause button and resets both answers.
    gameObject().SetActive(false);
}

// The same press and leave times as on accepting, but the video is never touched.
engine::Routine ReviveDialogManager::DeclineRoutine() {
    co_await engine::WaitForSeconds(PRESS_SECONDS);
    engine::AudioNodes::PlayOnMainCamera(reviveSwooshNoFx);
    SetEnabled(false);
    co_await engine::WaitForSeconds(LEAVE_SECONDS);
    // Closed first: the end-of-run decision may open the defeat screen, which locks the pause
    // button again after this dialog has let it go.
    gameObject().SetActive(false);
    // Sent with no wait after the deactivation, so OnDisable has already unlocked the pause button
    // when listeners react.
    EventManager::TriggerEvent(GameManager::GameEvents::GAME_OVER);
}

// Runs on each way out, including a deactivation from outside in the middle of a routine. Both
// buttons are restored without asking which was pressed, since OnYes locks btnNo and OnNo locks
// btnYes; left locked, that answer would be dead at the next offer.
void ReviveDialogManager::OnDisable() {
    busy_ = false;
    if (loadingMessage) loadingMessage->SetActive(false);
    if (pauseButton) pauseButton->setInteractable(true);
    if (btnNo) btnNo->setInteractable(true);
    if (btnYes) btnYes->setInteractable(true);
    SetLook(btnYes.get(), "Normal");
    SetLook(btnNo.get(), "Normal");
}

}  // namespace Brambury
