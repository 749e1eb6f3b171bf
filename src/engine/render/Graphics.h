#pragma once

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

namespace engine {

class Material;
class RenderTexture;

/// Full-frame drawing for camera effects, on the running engine's render system (calls do
/// nothing without one).
///
/// A pass that adds or blends a picture need not touch what adds nothing: where the source
/// knows which parts were drawn since it was cleared (RenderTexture::content), and its clear
/// colour adds nothing (black or transparent for adding, transparent for blending), only those
/// parts are drawn. Destinations that are targets learn what was drawn into them.
class Graphics {
public:
    /// Taps of one blur pass: four copies at (±s, ±s) pixels, each a quarter strong.
    static constexpr int kBlurTaps = 4;

    /// A temporary target from the render system's pool (see RenderTexturePool).
    static RenderTexture* GetTemporary(int width, int height);
    static void ReleaseTemporary(RenderTexture* target);
    /// Stretches `source` over the whole of `destination` (null: the output), multiplied by
    /// `tint`. BlendMode::None copies, Additive adds (glow), Alpha blends over. `source` and
    /// `destination` must differ. A smaller destination makes a scaled copy (blur's steps).
    static void Blit(const RenderTexture& source, RenderTexture* destination,
                     BlendMode blend = BlendMode::None, Color tint = Color::white());
    /// Draws a frame through a material, by its shader's name:
    ///  - a name holding "Blur": a blur pass, kBlurTaps copies offset by the material's "_Size"
    ///    pixels (rounded, at least 1) added over the source's clear colour;
    ///  - otherwise the frame is copied (added, for a name holding "Additive") tinted by
    ///    "_Color", and then a "_BlendTex" render target, when bound, is stretched over it and
    ///    added "_Intensity" times strong (default 1).
    static void Blit(const RenderTexture& source, RenderTexture* destination,
                     const Material& material);
    /// Fills a target (null: the output) with a colour.
    static void Clear(RenderTexture* target, Color color);
};

}  // namespace engine
