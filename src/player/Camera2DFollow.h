#pragma once

#include "engine/scene/Component.h"

namespace Brambury {

/// The follow camera on the main camera; switched on when a run starts.
class Camera2DFollow : public engine::Component {
public:
    /// Horizontal offset of the camera from the player, in world units.
    float xOffset = 0;
    static void Register();
};

}  // namespace Brambury
