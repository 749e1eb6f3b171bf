#include "player/PlayerStats.h"

#include "engine/scene/ComponentRegistry.h"
#include "flow/GameManager.h"

namespace Brambury {

void PlayerStats::Register() {
    engine::ComponentRegistry::Register<PlayerStats>("PlayerStats");
}

void PlayerStats::Awake() {
    initAction = Callback::Bind(this, &PlayerStats::Init);
    EventManager::StartListening(GameManager::GameEvents::GAME_MANAGER_STARTED, initAction);
}

void PlayerStats::Init() {
    EventManager::TriggerEvent(GameManager::GameEvents::PLAYER_STARTED);
}

}  // namespace Brambury
