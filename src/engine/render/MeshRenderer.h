#pragma once

#include "engine/core/Math.h"
#include "engine/render/Drawable.h"

namespace engine {

/// A textured quad: the material's "_MainTex" stretched over `size` (centred on the
/// transform), repeated by the texture scale and moved by the texture offset, with repeat
/// wrapping. SDL has no texture wrap, so every whole or cut repeat is its own quad. Scrolling
/// backgrounds move the offset each frame.
class MeshRenderer : public Drawable {
public:
    static void Register();

    /// Quad size in world units before scale.
    Vec2 size{1, 1};

    /// Quads the current offset and scale need.
    int QuadCount() const;
    Bounds bounds() const override;
    bool cullsByBounds() const override { return true; }
    void Draw(DrawBatcher& batch) override;
};

}  // namespace engine
