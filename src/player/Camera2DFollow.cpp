#include "player/Camera2DFollow.h"

#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

void Camera2DFollow::Register() {
    engine::ComponentRegistry::Register<Camera2DFollow>("Camera2DFollow")
        .Field("xOffset", &Camera2DFollow::xOffset);
}

}  // namespace Brambury
