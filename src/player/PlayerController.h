#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class AudioSource;
class GameObject;
class Rigidbody2D;
}  // namespace engine

namespace Brambury {

class PlayerStats;

/// A touch-only slingshot controller, an alternative to PlayerControllerPerspective for a
/// scene that uses it instead: press, pull and release launch the cat; a double tap flips
/// its facing. No zoom and no trajectory preview.
class PlayerController : public engine::Component {
public:
    /// The cat (found by the tag "Player" when created).
    engine::Ref<engine::GameObject> player;
    /// Aim marker at the pull point, its right axis towards the cat. Scene-set.
    engine::Ref<engine::GameObject> arrow;
    /// Launch speed (units per second) per world unit of pull. Scene-set.
    float forceMultiplier = 3.4f;
    /// Longest pull in world units.
    static constexpr float MAX_MAGNITUDE = 2.0f;
    /// Drag anchor (world).
    engine::Vec3 initalTouchPos;
    /// Pull point minus the cat's position; kept after a launch.
    engine::Vec3 force;
    /// The cat's state.
    engine::Ref<PlayerStats> playerStats;
    /// First animator on the cat or its children.
    engine::Ref<engine::Animator> playerAnimator;
    /// Crouch time (0..1) frozen while aiming: half the clamped pull.
    float preparePosition = 0;
    /// Touches are taken only while true (from creation on).
    bool inputEnabled = true;
    /// Launch sound, played at a random pitch. Scene-set.
    engine::Ref<engine::AudioSource> jumpAudio;
    /// Seconds since the press, summed over frames with input accepted.
    float touchDuration = 0;
    /// The cat's body.
    engine::Ref<engine::Rigidbody2D> playerBody;

    /// Finds the cat and its parts.
    void Awake() override;
    /// Touch handling.
    void Update() override;
    /// Press at a screen position (pixels, y up).
    void PrepareShoot(engine::Vec2 screen);
    /// Aim at a world point.
    void AimShoot(engine::Vec3 touch);
    /// Release: the cat's velocity becomes −force × forceMultiplier.
    void Shoot();
    /// Sets inputEnabled.
    void SetInputEnabled(bool enabled);
    static void Register();

private:
    /// The world point under a screen position, on the cat's plane.
    engine::Vec3 WorldPoint(engine::Vec2 screen) const;
};

}  // namespace Brambury
