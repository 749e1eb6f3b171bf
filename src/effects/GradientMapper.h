#pragma once

#include <memory>

#include "engine/render/Gradient.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Material;
class SpriteRenderer;
class Texture2D;
}  // namespace engine

namespace Brambury {

/// An authoring aid: while `testing` is on, it turns `gradient` into a gradient-map texture
/// every frame and binds it as "_GradientMap" of the sprite's shared material, so every sprite
/// of that material shows the gradient at once (see engine::MaterialBake for how a gradient map
/// recolours). With `testing` off it does nothing.
class GradientMapper : public engine::Component {
public:
    /// Size of the texture made, in pixels.
    struct Dimensions {
        int x = 128, y = 32;
    };
    Dimensions gradientMapDimensions;
    /// Evaluated along x: column i takes the gradient at i / width.
    engine::Gradient gradient;
    /// Regenerate every frame. Scene-set.
    bool testing = false;
    /// The texture made last (null before).
    std::shared_ptr<engine::Texture2D> texture;

    /// Finds the sprite renderer and its shared material; without one it says so and removes
    /// itself.
    void OnEnable() override;
    void Update() override;
    /// Makes `texture` from the gradient and binds it when the material has "_GradientMap".
    void Generate();
    static void Register();

private:
    engine::Ref<engine::SpriteRenderer> spriteRenderer;
    std::shared_ptr<engine::Material> material;
    bool removed_ = false;
};

}  // namespace Brambury

namespace engine {
/// [x, y], whole numbers of at least 1.
template <>
struct FieldTraits<Brambury::GradientMapper::Dimensions> {
    static bool Read(Brambury::GradientMapper::Dimensions& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(Brambury::GradientMapper::Dimensions& dst,
                     const Brambury::GradientMapper::Dimensions& src, const CloneMap&) {
        dst = src;
    }
};
}  // namespace engine
