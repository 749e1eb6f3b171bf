/*
 * Answers the end of a plain video with a player reset; the result goes unnamed because Failed,
 * Skipped and Finished all lead there.
 */
#include "online/VideoAdsPlacement.h"

#include "engine/scene/ComponentRegistry.h"
#include "flow/GameManager.h"

namespace Brambury {

void VideoAdsPlacement::Register() {
    auto r = engine::ComponentRegistry::Register<VideoAdsPlacement>("VideoAdsPlacement");
    RegisterPlacementFields(r);
}

void VideoAdsPlacement::OnAdOutcome(platform::ShowResult) {
    if (gameManager) gameManager->ResetPlayer(true);
}

}  // namespace Brambury
