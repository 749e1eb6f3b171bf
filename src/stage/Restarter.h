#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class Collider2D;
class GameObject;
class Rigidbody2D;
}  // namespace engine

namespace Brambury {
class PlayerControllerPerspective;
}

namespace StageGenerator {

class AccessoriesScript;
class ObstacleManager;

/// The obstacle stream's deadly trigger: the player entering it freezes and dies, and a second
/// later the stream starts again with the player, re-dressed, on the spawn point; a loose
/// object ("movable") entering it shatters.
class Restarter : public engine::Component {
public:
    /// Seconds from the fatal entry to the restart.
    static constexpr float kRespawnDelay = 1.0f;

    /// Finds the launch controller, the player's accessories, the spawn point and the manager.
    void Awake() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    /// A fatal entry is waiting out its second.
    bool respawning() const { return respawning_; }
    static void Register();

private:
    void Kill(engine::Collider2D& cat);
    engine::Routine Respawn();

    engine::Ref<engine::GameObject> spawnPoint;
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::Rigidbody2D> rb;
    engine::Ref<engine::Collider2D> other;
    engine::Ref<Brambury::PlayerControllerPerspective> playerController;
    engine::Ref<AccessoriesScript> accessoriesScript;
    engine::Ref<ObstacleManager> obstacleManager;
    bool respawning_ = false;
};

/// Removes whatever enters its trigger (a collector trailing the player), saying so in the log.
class DestroyObstacles : public engine::Component {
public:
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    static void Register();
};

}  // namespace StageGenerator
