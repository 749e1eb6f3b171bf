#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class LineRenderer;
class Sprite;
class SpriteRenderer;
}  // namespace engine

namespace Brambury {

class LaunchArcRenderer;

/// Dots along the trajectory preview's arc, on the preview's object: a light dot with a dark
/// rim reads on pale and dark wallpaper alike. Nearer dots are larger and stronger, so the
/// arc fades with the distance it predicts. The preview's own line stays under them as a soft
/// shadow. Hidden whenever the preview shows no arc.
class ArcDots : public engine::Component {
public:
    /// The dot's picture. Scene-set; without one nothing is drawn.
    std::shared_ptr<engine::Sprite> dot;
    /// Scale of the first and of the last dot.
    float startScale = 1.0f, endScale = 0.5f;
    /// Alpha of the first and of the last dot.
    float startAlpha = 1.0f, endAlpha = 0.25f;
    /// Drawn over the room's furniture and the cat at the same depth.
    int sortingOrder = 6;

    /// Takes the preview and its line.
    void Awake() override;
    /// Follows the points the preview set this frame.
    void LateUpdate() override;
    /// The dot objects made so far (shown or not), nearest first.
    const std::vector<engine::Ref<engine::SpriteRenderer>>& dots() const { return dots_; }
    static void Register();

private:
    void Hide();

    engine::Ref<LaunchArcRenderer> arc;
    engine::Ref<engine::LineRenderer> line;
    std::vector<engine::Ref<engine::SpriteRenderer>> dots_;
};

}  // namespace Brambury
