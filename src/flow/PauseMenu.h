#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

class PlayerControllerPerspective;

/// A plain pause toggle beside the pause menu: the game and launch input stop or go on.
class PauseMenu : public engine::Component {
public:
    engine::Ref<PlayerControllerPerspective> playerController;

    /// At a time scale of exactly 1: 0 and input off; at any other: 1 and input on.
    void Pause();
    static void Register();
};

}  // namespace Brambury
