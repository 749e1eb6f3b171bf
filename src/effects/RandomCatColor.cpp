/*
 * Start gathers renderers and maps once, and RandomizeColor can then be called repeatedly without
 * loading again. Each call draws one map and gives the same one to all matching sprites, so the
 * cat's parts agree.
 */
#include "effects/RandomCatColor.h"

#include "engine/core/Log.h"
#include "engine/core/SeededStream.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
engine::SeededStream& Draws() {
    // The seed is fixed and the stream lives as long as the process, so each launch repeats the
    // same sequence of draws.
    static engine::SeededStream stream(0xCA7C0102u);
    return stream;
}
}  // namespace

void RandomCatColor::Register() {
    engine::ComponentRegistry::Register<RandomCatColor>("RandomCatColor")
        .Field("texturesPath", &RandomCatColor::texturesPath);
}

void RandomCatColor::Start() {
    renderers.clear();
    for (engine::SpriteRenderer* r : gameObject().GetComponentsInChildren<engine::SpriteRenderer>())
        renderers.emplace_back(r);
    catTextures = engine::Texture2D::LoadAll(texturesPath);
    if (catTextures.empty()) engine::Log::Warning("RandomCatColor: no textures in " + texturesPath);
    RandomizeColor();
}

void RandomCatColor::RandomizeColor() {
    // Also covers a call made before Start has loaded the maps.
    if (catTextures.empty()) return;
    // The folder's last map is never drawn.
    const int k = Draws().get().Range(0, static_cast<int>(catTextures.size()) - 1);
    current_ = catTextures[static_cast<size_t>(k)];
    for (const auto& renderer : renderers) {
        if (!renderer) continue;
        engine::Material& own = renderer->material();
        // Sprites with other materials keep their look.
        if (own.name.find("GradientMap") != std::string::npos)
            own.SetTexture("_GradientMap", current_);
    }
}

}  // namespace Brambury
