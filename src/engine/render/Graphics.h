#pragma once

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

namespace engine {

class Material;
class RenderTexture;

/// Full-frame drawing for camera effects, on the running engine's render system (calls do
/// nothing without one).
class Graphics {
public:
    /// A temporary target from the render system's pool (see RenderTexturePool).
    static RenderTexture* GetTemporary(int width, int height);
    static void ReleaseTemporary(RenderTexture* target);
    /// Stretches `source` over the whole of `destination` (null: the output), multiplied by
    /// `tint`. BlendMode::None copies, Additive adds (glow), Alpha blends over. `source` and
    /// `destination` must differ. A smaller destination makes a scaled copy (blur's steps).
    static void Blit(const RenderTexture& source, RenderTexture* destination,
                     BlendMode blend = BlendMode::None, Color tint = Color::white());
    /// Draws a frame through a material: its "_Color" tints; a shader name containing
    /// "Additive" adds, otherwise the frame is copied.
    static void Blit(const RenderTexture& source, RenderTexture* destination,
                     const Material& material);
    /// Fills a target (null: the output) with a colour.
    static void Clear(RenderTexture* target, Color color);
};

}  // namespace engine
