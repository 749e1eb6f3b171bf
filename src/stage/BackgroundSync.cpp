/*
 * Scrolls a layer's texture by the x distance this object has moved since Awake, which finds the
 * renderer and stores the starting x for LateUpdate.
 */
#include "stage/BackgroundSync.h"

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace StageGenerator {

template <class T>
void BackgroundSync::RegisterAs(const char* name) {
    engine::ComponentRegistry::Register<T>(name)
        .RequiredField("background", &BackgroundSync::background)
        .Field("ratio", &BackgroundSync::ratio);
}

void BackgroundSync::Register() {
    RegisterAs<BackgroundSync>("BackgroundSync");
}

void GroundSync::Register() {
    RegisterAs<GroundSync>("GroundSync");
}

void BackgroundSync::Awake() {
    bg_renderer = background ? background->GetComponent<engine::MeshRenderer>() : nullptr;
    // With no renderer, LateUpdate returns at once on each frame.
    if (!bg_renderer)
        engine::Log::Warning("No mesh renderer on the layer of " + gameObject().name());
    camera_x_last = transform().position().x;
}

void BackgroundSync::LateUpdate() {
    if (!bg_renderer) return;
    // The stored x stays at its starting value, so the offset is the total travel: start 2, now 6,
    // ratio 0.5 gives 2.
    const float d = transform().position().x - camera_x_last;
    bg_renderer->material().setMainTextureOffset({d * ratio, 0});
}

}  // namespace StageGenerator
