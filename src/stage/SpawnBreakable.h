#pragma once

#include <vector>

#include "engine/scene/Component.h"

namespace engine {
class GameObject;
}

namespace StageGenerator {

/// A surface (a piece of furniture) that may carry a breakable object. Each time it becomes
/// active, also each time its pooled piece is taken into a room, it may put one random
/// breakable from "Prefabs/Obstacles2/breakable" on its top, within its box collider's width;
/// when it is switched off (the piece goes back to its pool) it removes the loose objects on it.
/// Needs a BoxCollider2D on its object and a SpriteRenderer on it or below it.
class SpawnBreakable : public engine::Component {
public:
    /// Threshold of the spawn draw, in percent: a draw of 0..99 above it spawns nothing, so p
    /// spawns (floor(p) + 1) times in 100 and 99 or more always.
    float spawnProbability = 0;

    /// Draws, and maybe puts a breakable on top.
    void Spawn();
    /// The breakable templates, loaded once per process (empty before the first SpawnBreakable
    /// is created).
    static const std::vector<const engine::GameObject*>& templates() { return breakableObjects; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    static void Register();

private:
    static inline std::vector<const engine::GameObject*> breakableObjects;
    static inline bool loaded_ = false;
};

}  // namespace StageGenerator
