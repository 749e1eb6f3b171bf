#pragma once

#include <memory>

#include "engine/render/CameraEffect.h"

namespace engine {
class Material;
}

namespace Brambury {

/// A glow pass: a reduced copy of the frame is blurred `Iterations` times through
/// `BlurMaterial`, and the frame is drawn to the destination through `AddMaterial` with the
/// blurred copy bound as its "_BlendTex". Every target is borrowed from the render system's pool
/// and given back within the frame. Meant for a camera that draws only the glowing things (a
/// "Glow" layer) over opaque black, after the main camera: the pass then adds the glow over the
/// frame, and only where something glows (see engine::Graphics).
class QuickGlow : public engine::CameraEffect {
public:
    /// One blur pass; its shader reads "_Size". Scene-set.
    std::shared_ptr<engine::Material> BlurMaterial;
    /// The final blend; its shader reads "_Intensity" and "_BlendTex". Scene-set.
    std::shared_ptr<engine::Material> AddMaterial;
    /// Blur passes a frame (0: the reduced copy unblurred).
    int Iterations = 0;
    /// The blurred copy is the frame's width and height shifted right by this many bits.
    int DownRes = 0;
    /// For "_Size" and "_Intensity" (written by OnValidate; the game uses the materials' own).
    float Size = 0;
    float Intensity = 0;

    void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture* destination) override;
    /// Writes Size into BlurMaterial's "_Size" and Intensity into AddMaterial's "_Intensity"
    /// (what changing the values in an editor does).
    void OnValidate();
    static void Register();
};

}  // namespace Brambury
