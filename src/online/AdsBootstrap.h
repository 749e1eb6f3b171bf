#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "online/OnlineSettings.h"

namespace Brambury {

/// Initialises the advertising service when the scene starts.
class AdsBootstrap : public engine::Component {
public:
    /// The game's identifier at the advertising service (a setting).
    std::string gameId = OnlineSettings::adsGameId;
    /// Ask the service for test advertisements.
    bool testMode = false;

    void Start() override;
    static void Register();
};

}  // namespace Brambury
