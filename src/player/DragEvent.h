#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
class GameObject;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace Brambury {

/// A drag launch on the launched body itself, an alternative to the slingshot controllers:
/// press on the body's own collider, pull, and release; a handle sprite shows the pull and
/// its strength.
class DragEvent : public engine::Component {
public:
    /// The body's position at the press.
    engine::Vec3 initialPosition;
    /// The body's screen position at the press (pixels, y up; z the depth).
    engine::Vec3 dist;
    /// Pointer minus the body's screen position at the press, in pixels.
    float posX = 0, posY = 0;
    /// Longest handle offset, world units. Scene-set; must be > 0.
    float radius = 1;
    /// Launch scale.
    float forceMultiplier = 3.6f;
    /// Strength of the pull (0 with the handle on the body, 1 at half the radius).
    float ratio = 1;
    /// The handle sprite. Scene-set.
    engine::Ref<engine::GameObject> handle;
    /// Launch sound, played at a random pitch. Scene-set.
    engine::Ref<engine::AudioSource> jumpAudio;

    /// A press is being dragged.
    bool dragging() const { return held; }

    /// Hides the handle; takes its renderer and the own body.
    void Awake() override;
    /// Press, drag and release of the primary pointer.
    void Update() override;
    static void Register();

private:
    /// The pointer is over this object's own collider (on its plane).
    bool PressedOnSelf(engine::Vec2 screen) const;
    void Press(engine::Vec2 screen);
    void Drag(engine::Vec2 screen);
    void Release();

    engine::Ref<engine::SpriteRenderer> handleRenderer;
    engine::Ref<engine::Rigidbody2D> rigidbody;
    bool held = false;
};

}  // namespace Brambury
