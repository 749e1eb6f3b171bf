/*
 * The camera's frame is drawn to the destination in a single pass, with no temporary targets.
 */
#include "effects/SimpleBlur.h"

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void SimpleBlur::Register() {
    engine::ComponentRegistry::Register<SimpleBlur>("SimpleBlur")
        .Field("background", &SimpleBlur::background);
}

void SimpleBlur::OnRenderImage(engine::RenderTexture& source, engine::RenderTexture* destination) {
    // The frame must be copied even without a material, or the destination would receive nothing
    // from this effect.
    if (background)
        engine::Graphics::Blit(source, destination, *background);
    else
        engine::Graphics::Blit(source, destination);
}

}  // namespace Brambury
