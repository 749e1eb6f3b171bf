#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
}

namespace StageGenerator {

/// Makes the flying drone ("Prefabs/Accessories/export_item_drone") that trails the cat's
/// "cat_dummy/accessories/flying" anchor, unless something tagged "flying" already exists. The
/// drone goes when this component is destroyed.
class SpawnDrone : public engine::Component {
public:
    /// The drone made by this component, or null.
    engine::GameObject* droneObject() const { return droneInstance.get(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    static void Register();

private:
    const engine::GameObject* drone = nullptr;
    engine::Ref<engine::GameObject> droneInstance;
};

}  // namespace StageGenerator
