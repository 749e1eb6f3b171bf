#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
}

namespace StageGenerator {

/// Starts play in a stage without the run controller, menus or sign-in (the obstacle stream):
/// before the first frame it puts the player on the spawn point and into physics, raises the
/// start-of-play event (the player state and the launch controller initialise on it) and
/// switches the follow camera and input on.
class StreamStarter : public engine::Component {
public:
    /// The player's object. Scene-set.
    engine::Ref<engine::GameObject> player;

    void Start() override;
    static void Register();
};

}  // namespace StageGenerator
