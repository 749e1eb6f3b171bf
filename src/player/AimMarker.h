#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
class LineRenderer;
}  // namespace engine

namespace Brambury {

class PlayerControllerPerspective;

/// What the player sees of a pull: a marker at the launch controller's pull point (where the
/// controller's clamp leaves it) and a band from the cat to it. Both
/// grow thicker and brighter with the strength of the pull; both are hidden while the
/// controller's own aim marker is.
class AimMarker : public engine::Component {
public:
    /// The launch controller whose pull is shown. Scene-set.
    engine::Ref<PlayerControllerPerspective> controller;
    /// The marker's picture, an object of its own. Scene-set.
    engine::Ref<engine::GameObject> marker;
    /// The band: a two-point line from the cat to the pull point. Scene-set.
    engine::Ref<engine::LineRenderer> band;
    /// Band width (world units) at no pull and at the longest pull.
    float minWidth = 0.05f, maxWidth = 0.16f;
    /// Marker scale at no pull and at the longest pull.
    float minScale = 0.7f, maxScale = 1.2f;
    /// Band colour at no pull and at the longest pull (alpha included).
    engine::Color weakColor{1, 1, 1, 0.35f}, strongColor{1, 0.62f, 0.2f, 0.95f};

    /// Strength of the current pull, 0 (none) to 1 (the longest pull).
    float strength() const;
    /// Shown when the controller aims; placed after the controller has moved its marker.
    void LateUpdate() override;
    static void Register();

private:
    void Show(bool shown);
};

}  // namespace Brambury
