#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
}

namespace StageGenerator {

/// The obstacle stream, a stage without rooms: floor obstacles (every template directly in
/// "Prefabs/Obstacles2/floor") laid left to right in chunks of `chunkSize` with whole-number
/// gaps, each chunk as the player reaches the middle of the one before (the manager's own
/// trigger is the trip wire). Obstacles are children of the manager, as is "SpawnPoint", which
/// goes on top of the first obstacle.
class ObstacleManager : public engine::Component {
public:
    /// The templates, loaded by init.
    std::vector<const engine::GameObject*> obstacleTemplates;
    /// Smallest gap, and the bound (excluded) of the gap, in world units.
    int minDistance = 1;
    int maxDistance = 3;

    /// init.
    void Awake() override;
    /// Loads the templates, finds the spawn point and the player, places the first obstacle
    /// and the spawn point on it, makes the trip wire when there is none and lays a chunk.
    void init();
    /// Places a copy of a random template after one at local `previousPosition` whose
    /// renderer has `previousBounds` (the first of a stream when the position is the origin),
    /// and writes the gap to the log.
    engine::GameObject* SpawnNext(engine::Vec3 previousPosition, engine::Bounds previousBounds);
    /// Lays `chunkSize` obstacles after the last one; the trip wire moves to the middle one.
    void LayChunk();
    /// Every obstacle goes (not the spawn point), then init.
    void Reset();
    /// The player entering the trip wire lays a chunk.
    void OnTriggerEnter2D(engine::Collider2D& other) override;

    engine::GameObject* lastPlaced() const { return lastPlacedObstacle.get(); }
    static void Register();

private:
    float chunkSize = 5;
    engine::Ref<engine::GameObject> spawnPoint;
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> lastPlacedObstacle;
    float colliderY = 10.8f;
};

}  // namespace StageGenerator
