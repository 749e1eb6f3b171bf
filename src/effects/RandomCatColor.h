#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class SpriteRenderer;
class Texture2D;
}  // namespace engine

namespace Brambury {

/// Gives the cat a random colour scheme: one of the gradient maps in `texturesPath` (never the
/// folder's last, which is the reference ramp the art is drawn against) becomes "_GradientMap"
/// of every sprite of the cat whose own material's name holds "GradientMap". The cat's art is
/// drawn in grey values, which the map turns into colours (see engine::MaterialBake). Draws come
/// from a stream of their own, so the furniture a seed gives stays the same.
class RandomCatColor : public engine::Component {
public:
    /// The folder of gradient maps (the rasterised assets/art/GradientMap/Cat/Current).
    std::string texturesPath = "art/GradientMap/Cat/Current";

    /// Collects the cat's active sprite renderers and the maps, then draws a colour.
    void Start() override;
    /// A new draw; the run controller calls it when it puts the cat back at the spawn point.
    void RandomizeColor();

    /// The map of the last draw (null before one).
    const engine::Texture2D* current() const { return current_.get(); }
    static void Register();

private:
    std::vector<engine::Ref<engine::SpriteRenderer>> renderers;
    std::vector<std::shared_ptr<engine::Texture2D>> catTextures;
    std::shared_ptr<engine::Texture2D> current_;
};

}  // namespace Brambury
