#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class GameObject;
}

namespace Brambury {

class PlayerStats;

/// The follow camera, on the main camera: it aims at the target plus an offset, looks ahead
/// along the target's horizontal movement and approaches the aim with critically damped
/// smoothing (never overshooting). Switched off and on around menus; re-enabling continues
/// from the kept smoothing state.
class Camera2DFollow : public engine::Component {
public:
    /// What is followed: the cat. Scene-set.
    engine::Ref<engine::GameObject> target;
    /// Smoothing time of the approach, in game seconds.
    float damping = 1.0f;
    /// Look-ahead distance along x (world units) while the target moves horizontally.
    float lookAheadFactor = 3.0f;
    /// How fast the look-ahead returns to zero, in units per second of real time.
    float lookAheadReturnSpeed = 0.5f;
    /// Horizontal target movement per frame (world units) above which the look-ahead is set.
    float lookAheadMoveThreshold = 0.1f;
    /// Horizontal offset of the camera from the player, in world units; mirrored by facing
    /// when fixY is set.
    float xOffset = 0;
    /// Vertical offset from the target's y; with fixY, the aim's absolute height.
    float yOffset = 0;
    /// Fix the aim height at yOffset and mirror xOffset by the cat's facing.
    bool fixY = false;
    /// Vertical field of view (degrees) of the cameras on this object and its children while
    /// the follow is on; the scene's own value returns when it is switched off. 0: unchanged.
    float fieldOfView = 0;

    /// The target's position plus the offsets (see fixY). The target must be set.
    engine::Vec3 GetOffsetTarget() const;
    /// Shakes the camera about where the follow puts it: `amplitude` world units at first,
    /// dying away over `seconds` of real time. A new shake replaces one still running.
    void Shake(float amplitude, float seconds);
    /// The shake's offset this frame (zero when none).
    engine::Vec3 shakeOffset() const { return shakeOffset_; }
    /// The current look-ahead offset (world units).
    engine::Vec3 lookAheadPos() const { return m_LookAheadPos; }

    /// Keeps the cameras' own field of view, the one shown while not following.
    void Awake() override;
    /// Eases the cameras to fieldOfView.
    void OnEnable() override;
    /// Eases the cameras back to their own field of view.
    void OnDisable() override;
    /// The start step: takes the cat's state and the depth offset, detaches the camera.
    void Start() override;
    /// The follow step.
    void Update() override;
    static void Register();

private:
    /// Runs the start step once a target exists.
    void StartFollowing();
    /// Eases every camera here to `degrees`, in real time so it also ends in a pause.
    void ZoomTo(float degrees);

    float m_OffsetZ = 0;
    engine::Vec3 m_LastTargetPosition;
    engine::Vec3 m_CurrentVelocity;
    engine::Vec3 m_LookAheadPos;
    engine::Vec3 targetOffset;
    engine::Ref<PlayerStats> playerStats;
    bool started = false;
    /// Takes the last frame's shake off the camera, unless something else has moved it since.
    void RemoveShake();
    float unfollowedFieldOfView = 0;
    float shakeAmplitude_ = 0, shakeSeconds_ = 0, shakeTime_ = 0;
    engine::Vec3 shakeOffset_, shakenPosition_;
    engine::Tween zoom;
};

}  // namespace Brambury
