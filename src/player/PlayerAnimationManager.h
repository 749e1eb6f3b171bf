#pragma once

#include <memory>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Rigidbody2D;
class Sprite;
class SpriteRenderer;
}  // namespace engine

namespace Brambury {

/// Picks the cat's picture (jumping, falling, idle) from the vertical speed of its body each
/// frame and tilts the picture towards a matching angle each physics step. Sits on a sprite
/// object at or below the cat's Rigidbody2D.
class PlayerAnimationManager : public engine::Component {
public:
    enum class State { JUMPING = 0, FALLING = 1, IDLE = 2, UNKNOWN = 3 };

    /// The three pictures. Scene-set; a missing one leaves the sprite as it is.
    std::shared_ptr<engine::Sprite> jumping, falling, idle;
    /// Tilt in degrees about z: + while jumping, − while falling.
    static constexpr float INCLINATION = 20;
    /// Interpolation parameter gained per second of physics time.
    static constexpr float SPEED = 10;
    /// Vertical speed (units per second) above which the cat jumps and below whose negative
    /// it falls.
    static constexpr float THRESHOLD = 1;

    /// The state chosen this frame.
    State state() const { return currentState; }

    /// Takes the sprite renderer and the body (on this object or the nearest parent).
    void Awake() override;
    /// State selection.
    void Update() override;
    /// Rotation interpolation.
    void FixedUpdate() override;
    static void Register();

private:
    engine::Ref<engine::SpriteRenderer> playerSprite;
    engine::Ref<engine::Rigidbody2D> playerBody;
    // Identity, not all-zero: a step before the first selection must not set a null rotation.
    engine::Quat currentRotation = engine::Quat::identity();
    engine::Quat targetRotation = engine::Quat::identity();
    float acumulatedDeltaTime = 0;
    State lastState = State::UNKNOWN;
    State currentState = State::JUMPING;
};

}  // namespace Brambury
