#include "player/PlayerControllerPerspective.h"

#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

void PlayerControllerPerspective::Register() {
    engine::ComponentRegistry::Register<PlayerControllerPerspective>("PlayerControllerPerspective")
        .Field("inputEnabled", &PlayerControllerPerspective::inputEnabled);
}

}  // namespace Brambury
