/*
 * One-time setup run from Start(): the player is moved and its body reset before the event is
 * raised, so listeners find it in place, and input is enabled last. Objects and components looked
 * up here are skipped when absent, but `player` is used unchecked and has to be set by the scene.
 */
#include "stage/StreamStarter.h"

#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "player/PlayerControllerPerspective.h"

namespace StageGenerator {

void StreamStarter::Register() {
    engine::ComponentRegistry::Register<StreamStarter>("StreamStarter")
        .RequiredField("player", &StreamStarter::player);
}

void StreamStarter::Start() {
    if (engine::GameObject* spawn = engine::GameObject::Find("SpawnPoint"))
        player->transform().setPosition(spawn->transform().position());
    if (auto* body = player->GetComponent<engine::Rigidbody2D>()) {
        // Velocity is cleared before simulation goes on, so the body starts at rest.
        body->setVelocity({0, 0});
        body->setSimulated(true);
    }
    Brambury::EventManager::TriggerEvent(Brambury::GameManager::GameEvents::GAME_MANAGER_STARTED);
    if (engine::GameObject* manager = engine::GameObject::Find("PlayerManager"))
        if (auto* controller = manager->GetComponent<Brambury::PlayerControllerPerspective>())
            controller->enableInputs();
}

}  // namespace StageGenerator
