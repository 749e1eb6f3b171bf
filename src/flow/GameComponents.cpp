#include "flow/GameComponents.h"

#include "engine/EngineComponents.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"

namespace Brambury {

// The one list of the game's component types.
void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::RegisterEngineComponents();
    EventManager::Register();
    GameManager::Register();
}

}  // namespace Brambury
