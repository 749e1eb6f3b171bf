/*
 * OnEnable finds the material, and Update calls Generate each frame while testing is on. Generate
 * builds a new texture, keeps it in `texture` and binds it if the material has the property. The
 * second part reads the texture's size from scene data and rejects bad values at load.
 */
#include "effects/GradientMapper.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void GradientMapper::Register() {
    engine::ComponentRegistry::Register<GradientMapper>("GradientMapper")
        .Field("gradientMapDimensions", &GradientMapper::gradientMapDimensions)
        .Field("gradient", &GradientMapper::gradient)
        .Field("testing", &GradientMapper::testing);
}

void GradientMapper::OnEnable() {
    if (removed_) return;
    spriteRenderer = GetComponent<engine::SpriteRenderer>();
    if (!spriteRenderer) {
        engine::Log::Warning("No sprite renderer on this game object! Removing GradientMapper");
        // OnEnable and Update both test this flag, so neither works on a component whose removal
        // has been requested.
        removed_ = true;
        engine::Destroy(*this);
        return;
    }
    material = spriteRenderer->sharedMaterial;
}

void GradientMapper::Update() {
    if (testing && !removed_) Generate();
}

void GradientMapper::Generate() {
    // Code can set sizes that the loader would refuse; a width of 0 becomes 1, which also keeps
    // the division by w valid.
    const int w = std::max(1, gradientMapDimensions.x), h = std::max(1, gradientMapDimensions.y);
    auto made = std::make_shared<engine::Texture2D>(w, h);
    made->name = "gradient map of " + gameObject().name();
    for (int i = 0; i < w; ++i) {
        // The position stops short of 1: with w = 128 the last column samples 127 / 128, about
        // 0.992.
        const engine::Color32 c =
            engine::Color32::From(gradient.Evaluate(static_cast<float>(i) / static_cast<float>(w)));
        // All rows of a column get the same colour, so the gradient is evaluated once per column.
        for (int y = 0; y < h; ++y)
            made->SetPixel(i, y, c);
    }
    made->Apply();
    texture = made;
    // The shared material: every sprite drawn with it changes.
    if (material && material->HasProperty("_GradientMap"))
        material->SetTexture("_GradientMap", texture);
}

}  // namespace Brambury

namespace engine {
bool FieldTraits<Brambury::GradientMapper::Dimensions>::Read(
    Brambury::GradientMapper::Dimensions& out, const Json& j, LoadContext& ctx,
    const std::string& path) {
    if (!j.is_array() || j.size() != 2) return ctx.Fail(path, "expected [x, y]");
    double x = 0, y = 0;
    // Each element is read with its own path, such as "/0", so that an error can point at it; 1
    // and 4096 are the limits.
    if (!detail::ReadNumber(j[0], ctx, path + "/0", true, 1, 4096, x) ||
        !detail::ReadNumber(j[1], ctx, path + "/1", true, 1, 4096, y))
        return false;
    // Assigned only after both reads succeed, so a failed load leaves `out` unchanged.
    out = {static_cast<int>(x), static_cast<int>(y)};
    return true;
}
}  // namespace engine
