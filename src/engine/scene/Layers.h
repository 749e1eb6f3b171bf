#pragma once
// Physics layers. A scene names its layers in its settings ("layers": ["Default", "Stage"],
// index = layer number); objects and the physics settings name a layer by that name or by its
// number. The scene loader and the physics system read them with the one parser below.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/scene/ComponentRegistry.h"

namespace engine {

class Scene;

/// Layers a scene may have: Box2D's filter categories are 16 bits.
inline constexpr int kMaxLayers = 16;

/// Reads a layer given as one of `scene`'s layer names or as a number 0..kMaxLayers − 1. On
/// failure returns false and says why in `error` (the caller adds its file and JSON path).
bool ReadLayer(const nlohmann::json& j, const Scene& scene, int& out, std::string& error);

/// A set of layers (a camera's culling mask): bit i stands for layer i. Every layer by default.
struct LayerMask {
    uint32_t bits = 0xFFFFFFFFu;
    bool Contains(int layer) const {
        return layer >= 0 && layer < kMaxLayers && (bits >> layer & 1u) != 0;
    }
};

/// A layer mask in a scene file: a list of layer names or numbers, or "everything" / "nothing".
template <>
struct FieldTraits<LayerMask> {
    static bool Read(LayerMask& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(LayerMask& dst, const LayerMask& src, const CloneMap&) { dst = src; }
};

}  // namespace engine
