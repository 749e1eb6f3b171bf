#pragma once

#include <memory>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {
class Shader;
}

namespace Brambury {

/// While enabled, the camera on the same object draws everything with `ReplacementShader` (an
/// overdraw view: every object added in the global colour "_OverDrawColor"). Disabling it
/// gives the camera its normal drawing back at once; without a shader it changes nothing.
class ReplacementShaderEffect : public engine::Component {
public:
    std::shared_ptr<engine::Shader> ReplacementShader;
    /// The global shader colour "_OverDrawColor", set when the effect is enabled.
    engine::Color OverDrawColor{0.1f, 0.04f, 0.02f, 1};

    void OnEnable() override;
    void OnDisable() override;
    static void Register();

private:
    bool applied_ = false;  // this component set the camera's replacement
};

}  // namespace Brambury
