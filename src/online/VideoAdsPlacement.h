#pragma once

#include "online/AdsPlacement.h"

namespace Brambury {

/// The video that pays for a refill of lives: whatever its outcome, the lives go back to 9 and
/// a new run starts from the spawn point.
class VideoAdsPlacement : public AdsPlacement {
public:
    VideoAdsPlacement() : AdsPlacement("video") {}
    static void Register();

protected:
    void OnAdOutcome(platform::ShowResult result) override;
};

}  // namespace Brambury
