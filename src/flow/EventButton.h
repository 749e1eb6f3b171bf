#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

/// A button that closes a screen and raises an event (the revive offer's "no" raises
/// "GAME_OVER").
class EventButton : public engine::Component {
public:
    /// Deactivated on a click (may be empty).
    engine::Ref<engine::GameObject> screen;
    std::string eventName;

    void Awake() override;
    static void Register();
};

}  // namespace Brambury
