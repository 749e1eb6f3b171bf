/*
 * Each physics step sets this object's x from the player's and keeps its own y and z: a player at
 * x 100 with `distance` 60 puts it at 40.
 */
#include "stage/TrailingCollector.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace StageGenerator {

void TrailingCollector::Register() {
    engine::ComponentRegistry::Register<TrailingCollector>("TrailingCollector")
        .RequiredField("player", &TrailingCollector::player)
        .Field("distance", &TrailingCollector::distance);
}

void TrailingCollector::FixedUpdate() {
    if (!player) return;
    const engine::Vec3 at = transform().position();
    const float x = player->transform().position().x - distance;
    // No write while the player's x stands still.
    if (at.x != x) transform().setPosition({x, at.y, at.z});
}

}  // namespace StageGenerator
