/*
 * Passes its two registered fields to whichever advertising service is current when Start runs; a
 * field nobody has set keeps its default.
 */
#include "online/AdsBootstrap.h"

#include "engine/scene/ComponentRegistry.h"
#include "platform/ads/Advertising.h"

namespace Brambury {

void AdsBootstrap::Register() {
    engine::ComponentRegistry::Register<AdsBootstrap>("AdsBootstrap")
        .Field("gameId", &AdsBootstrap::gameId)
        .Field("testMode", &AdsBootstrap::testMode);
}

void AdsBootstrap::Start() {
    platform::Advertising::Current().Initialize(gameId, testMode);
}

}  // namespace Brambury
