#pragma once

#include <memory>

#include "engine/render/CameraEffect.h"

namespace engine {
class Material;
}

namespace Brambury {

/// One full-frame pass of the camera's frame through `background` (a blur material: see
/// engine::Graphics::Blit); without a material the frame goes through unchanged.
class SimpleBlur : public engine::CameraEffect {
public:
    std::shared_ptr<engine::Material> background;

    void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture* destination) override;
    static void Register();
};

}  // namespace Brambury
