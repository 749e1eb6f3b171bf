#pragma once
// The physics settings of a scene: gravity, which layers meet and which layers casts see. The
// scene file gives them in its settings:
//   "settings": {
//     "layers": ["Default", "Stage", "Feet"],            // names, index = layer number (≤ 16)
//     "physics": {
//       "gravity": [0, -9.81],                           // world units / s²; this is the default
//       "ignoreLayerCollisions": [["Stage", "Feet"]],    // pairs of layers that never meet
//       "defaultCastLayers": ["Default", "Feet"]         // layers casts see; default: all
//     } }
// Every layer meets every layer unless a pair says otherwise. A broken entry is logged (with
// its JSON path) and left out. Layers are read by the scene loader's parser (Layers.h).

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/Layers.h"

namespace engine {

class Scene;

class PhysicsSettings {
public:
    /// The defaults: gravity (0, −9.81), every layer meets every layer, casts see all layers.
    PhysicsSettings() { masks_.fill(0xffff); }

    /// Replaces these settings by those of `scene` (the defaults where it gives none).
    void Read(const Scene& scene);

    /// World gravity in world units per second².
    Vec2 gravity() const { return gravity_; }
    void setGravity(Vec2 gravity) { gravity_ = gravity; }
    /// Layers (bit per layer) that colliders on `layer` meet; a layer out of range counts as
    /// the nearest one.
    uint16_t CollisionMask(int layer) const {
        return masks_[static_cast<size_t>(std::clamp(layer, 0, kMaxLayers - 1))];
    }
    /// Layers casts see unless they are given a mask (bit per layer).
    uint32_t defaultCastMask() const { return defaultCastMask_; }

private:
    Vec2 gravity_{0, -9.81f};
    std::array<uint16_t, kMaxLayers> masks_{};
    uint32_t defaultCastMask_ = 0xffff;
};

}  // namespace engine
