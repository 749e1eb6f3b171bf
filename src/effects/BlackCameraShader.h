#pragma once

#include <memory>

#include "engine/scene/Component.h"

namespace engine {
class Shader;
class Texture2D;
}  // namespace engine

namespace Brambury {

/// While enabled, the camera on the same object draws each object with the sub-shader of
/// `replacementShader` whose "RenderType" matches the object's own shader (objects without a
/// match are not drawn). Disabling it gives the camera its normal drawing back at once; without
/// a shader it changes nothing.
class BlackCameraShader : public engine::Component {
public:
    std::shared_ptr<engine::Shader> replacementShader;
    /// Scene-set; not read.
    std::shared_ptr<engine::Texture2D> alphaTexture;

    void OnEnable() override;
    void OnDisable() override;
    static void Register();

private:
    bool applied_ = false;  // this component set the camera's replacement
};

}  // namespace Brambury
