/*
 * Loads the drone template in Awake, makes at most one copy in Start and destroys that copy in
 * OnDestroy.
 */
#include "stage/SpawnDrone.h"

#include "effects/Follow.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace StageGenerator {

void SpawnDrone::Register() {
    engine::ComponentRegistry::Register<SpawnDrone>("SpawnDrone");
}

void SpawnDrone::Awake() {
    drone = engine::Resources::Load("Prefabs/Accessories/export_item_drone");
}

void SpawnDrone::Start() {
    const auto flying = engine::GameObject::FindGameObjectsWithTag("flying");
    engine::GameObject* anchor = engine::GameObject::Find("cat_dummy/accessories/flying");
    if (!flying.empty() || !drone) return;
    droneInstance = &engine::Instantiate(*drone, {0, 0, 0}, engine::Quat::identity());
    if (auto* follow = droneInstance->GetComponent<Brambury::Follow>()) follow->target = anchor;
}

void SpawnDrone::OnDestroy() {
    // Set only when Start made a copy, so a "flying" object that was already there is left alone.
    if (droneInstance) engine::Destroy(*droneInstance);
}

}  // namespace StageGenerator
