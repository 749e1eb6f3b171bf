/*
 * Hands a rewarded video's outcome to the run controller; with no controller set, the outcome has
 * no effect.
 */
#include "online/RewardedAdsPlacement.h"

#include "engine/scene/ComponentRegistry.h"
#include "flow/GameManager.h"

namespace Brambury {

void RewardedAdsPlacement::Register() {
    auto r = engine::ComponentRegistry::Register<RewardedAdsPlacement>("RewardedAdsPlacement");
    RegisterPlacementFields(r);
}

void RewardedAdsPlacement::OnAdOutcome(platform::ShowResult result) {
    if (!gameManager) return;
    // Skipped and Failed share the else branch, so only a full watch brings the revive.
    if (result == platform::ShowResult::Finished) {
        StartCoroutine(gameManager->SetPlayerLastPosition());
    } else {
        gameManager->ShowEndScreen();
    }
}

}  // namespace Brambury
