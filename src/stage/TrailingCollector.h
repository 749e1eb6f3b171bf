#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
}

namespace StageGenerator {

/// Keeps the "GarbageCollector" (a dynamic, zero-gravity trigger body) `distance` units behind
/// the player along x each physics step, so the rooms left behind are collected. Far enough
/// back that a hazard the cat has just touched is never collected while its death routine
/// waits. Moving it teleports the body: putting the player back never sweeps through rooms.
class TrailingCollector : public engine::Component {
public:
    /// The player's object; nothing moves without it.
    engine::Ref<engine::GameObject> player;
    /// How far behind the player, in world units; at least one room length (default 60).
    float distance = 60;

    void FixedUpdate() override;
    static void Register();
};

}  // namespace StageGenerator
