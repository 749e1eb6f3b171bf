#pragma once

#include "online/AdsPlacement.h"

namespace Brambury {

/// The rewarded video that pays for a revive: watched to the end, the run controller's revive
/// routine runs on this placement; skipped or failed, the end-of-run decision.
class RewardedAdsPlacement : public AdsPlacement {
public:
    RewardedAdsPlacement() : AdsPlacement("rewardedVideo") {}
    static void Register();

protected:
    void OnAdOutcome(platform::ShowResult result) override;
};

}  // namespace Brambury
