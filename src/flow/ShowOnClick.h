#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

/// A button that shows an object when clicked: the pause button opens the pause menu's panel,
/// whose activation pauses the game.
class ShowOnClick : public engine::Component {
public:
    /// Activated on a click.
    engine::Ref<engine::GameObject> target;

    void Awake() override;
    static void Register();
};

}  // namespace Brambury
