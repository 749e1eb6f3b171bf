/*
 * Enabling hands the camera a replacement shader and disabling takes it back, with `applied_`
 * linking the two.
 */
#include "effects/ReplacementShaderEffect.h"

#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void ReplacementShaderEffect::Register() {
    engine::ComponentRegistry::Register<ReplacementShaderEffect>("ReplacementShaderEffect")
        .Field("ReplacementShader", &ReplacementShaderEffect::ReplacementShader)
        .Field("OverDrawColor", &ReplacementShaderEffect::OverDrawColor);
}

void ReplacementShaderEffect::OnEnable() {
    // Where an editor would set it when the value changes.
    engine::Shader::SetGlobalColor("_OverDrawColor", OverDrawColor);
    // The global colour is already set by now, so it changes even when no shader is given.
    if (!ReplacementShader) return;
    if (auto* camera = GetComponent<engine::Camera>()) {
        applied_ = true;
        camera->SetReplacementShader(ReplacementShader, "");
    }
}

void ReplacementShaderEffect::OnDisable() {
    // Without this test, disabling would reset a replacement that this component never set.
    if (!applied_) return;
    applied_ = false;
    if (auto* camera = GetComponent<engine::Camera>()) camera->ResetReplacementShader();
}

}  // namespace Brambury
