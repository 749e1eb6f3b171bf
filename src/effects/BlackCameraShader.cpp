/*
 * Sets a replacement shader on the object's camera while enabled and takes it off again when
 * disabled.
 */
#include "effects/BlackCameraShader.h"

#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void BlackCameraShader::Register() {
    engine::ComponentRegistry::Register<BlackCameraShader>("BlackCameraShader")
        .Field("replacementShader", &BlackCameraShader::replacementShader)
        .Field("alphaTexture", &BlackCameraShader::alphaTexture);
}

void BlackCameraShader::OnEnable() {
    if (!replacementShader) return;
    if (auto* camera = GetComponent<engine::Camera>()) {
        applied_ = true;
        camera->SetReplacementShader(replacementShader, "RenderType");
    }
}

void BlackCameraShader::OnDisable() {
    // Without a replacement of its own to undo, the component leaves the camera alone, so one set
    // by other code is not reset here.
    if (!applied_) return;
    applied_ = false;
    if (auto* camera = GetComponent<engine::Camera>()) camera->ResetReplacementShader();
}

}  // namespace Brambury
