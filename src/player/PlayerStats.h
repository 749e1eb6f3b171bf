#pragma once

#include "engine/scene/Component.h"
#include "flow/EventManager.h"

namespace Brambury {

/// The cat's state. For now it answers the start of play by raising "PLAYER_STARTED".
class PlayerStats : public engine::Component {
public:
    void Awake() override;
    /// "GAME_PLAY_STARTED": the player state is ready.
    void Init();
    static void Register();

private:
    Callback initAction;
};

}  // namespace Brambury
