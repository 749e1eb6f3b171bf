#include "flow/GameManager.h"

#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

void GameManager::Register() {
    engine::ComponentRegistry::Register<GameManager>("GameManager");
}

}  // namespace Brambury
