/*
 * Moves a camera after a target with damped motion, looks ahead in the direction of travel, and
 * adds a fading shake and a zoom that lasts while the component is enabled. Each update first
 * takes off the previous shake, then damps towards the new aim, and only then lays the next shake
 * on top, so the damping never works from a shaken position. Following is set up once, at the
 * start or in the first update that has a target, because later frames compare against the
 * positions stored there.
 */
#include "player/Camera2DFollow.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "player/PlayerStats.h"

namespace Brambury {

namespace {
constexpr float kZoomSeconds = 0.8f;

// Lands exactly on the target instead of passing it: with maxDelta 1, a distance of 3 leaves 2 and
// a distance of 0.5 leaves 0.
engine::Vec3 MoveTowards(engine::Vec3 current, engine::Vec3 target, float maxDelta) {
    const engine::Vec3 toTarget = target - current;
    const float distance = toTarget.magnitude();
    if (distance <= maxDelta || distance == 0) return target;
    return current + toTarget * (maxDelta / distance);
}
}  // namespace

void Camera2DFollow::Register() {
    engine::ComponentRegistry::Register<Camera2DFollow>("Camera2DFollow")
        .RequiredField("target", &Camera2DFollow::target)
        .Field("damping", &Camera2DFollow::damping)
        .Field("lookAheadFactor", &Camera2DFollow::lookAheadFactor)
        .Field("lookAheadReturnSpeed", &Camera2DFollow::lookAheadReturnSpeed)
        .Field("lookAheadMoveThreshold", &Camera2DFollow::lookAheadMoveThreshold)
        .Field("xOffset", &Camera2DFollow::xOffset)
        .Field("yOffset", &Camera2DFollow::yOffset)
        .Field("fixY", &Camera2DFollow::fixY)
        .Field("fieldOfView", &Camera2DFollow::fieldOfView);
}

// With fixY, yOffset is an absolute height and xOffset swaps sides with the facing: a target at x
// 10 with xOffset 3 gives 13 facing right and 7 facing left. Without PlayerStats it counts as
// facing right.
engine::Vec3 Camera2DFollow::GetOffsetTarget() const {
    const engine::Vec3 t = target->transform().position();
    if (!fixY) return {t.x + xOffset, t.y + yOffset, t.z};
    const bool faceRight = !playerStats || playerStats->faceRight;
    return {faceRight ? t.x + xOffset : t.x - xOffset, yOffset, t.z};
}

void Camera2DFollow::Awake() {
    if (auto* camera = GetComponent<engine::Camera>()) unfollowedFieldOfView = camera->fieldOfView;
}

void Camera2DFollow::OnEnable() {
    ZoomTo(fieldOfView);
}

void Camera2DFollow::OnDisable() {
    RemoveShake();
    // Marks the shake as run out, so enabling again does not resume it.
    shakeTime_ = shakeSeconds_;
    ZoomTo(unfollowedFieldOfView);
}

void Camera2DFollow::Shake(float amplitude, float seconds) {
    shakeAmplitude_ = amplitude;
    shakeSeconds_ = seconds;
    shakeTime_ = 0;
}

void Camera2DFollow::RemoveShake() {
    if (shakeOffset_ == engine::Vec3::zero()) return;
    // If something else has moved the camera since the shake was applied, subtracting the offset
    // would shift that new position.
    if (transform().position() == shakenPosition_)
        transform().setPosition(transform().position() - shakeOffset_);
    shakeOffset_ = engine::Vec3::zero();
}

void Camera2DFollow::ZoomTo(float degrees) {
    zoom.Kill();
    // A fieldOfView of zero or less turns zooming off in both directions, including the return on
    // disable.
    if (fieldOfView <= 0 || degrees <= 0) return;
    auto* camera = GetComponent<engine::Camera>();
    if (!camera) return;
    // The glow camera below draws over the main one and has to keep its framing.
    engine::Ref<engine::GameObject> rig = &gameObject();
    zoom = engine::Tweens::To(
               [camera] { return camera->fieldOfView; },
               [rig](float fov) {
                   if (!rig) return;
                   for (engine::Camera* c : rig->GetComponentsInChildren<engine::Camera>(true))
                       c->fieldOfView = fov;
               },
               degrees, kZoomSeconds, &gameObject())
               .SetEase(engine::Ease::InOutQuad)
               .SetUpdate(true);
}

void Camera2DFollow::Start() {
    if (target) StartFollowing();
}

void Camera2DFollow::StartFollowing() {
    started = true;
    playerStats = target->GetComponentInChildren<PlayerStats>(true);
    // Starting both equal keeps the first update from seeing a false jump and looking ahead.
    targetOffset = m_LastTargetPosition = GetOffsetTarget();
    m_OffsetZ = (transform().position() - targetOffset).z;
    transform().SetParent(nullptr, true);
}

void Camera2DFollow::Update() {
    if (!target) return;
    if (!started) StartFollowing();
    RemoveShake();

    targetOffset = GetOffsetTarget();
    // With fixY a turn alone counts as movement: going from 13 to 7 gives -6.
    const float dx = (targetOffset - m_LastTargetPosition).x;
    if (std::fabs(dx) > lookAheadMoveThreshold) {
        m_LookAheadPos = {lookAheadFactor * static_cast<float>(engine::Mathf::Sign(dx)), 0, 0};
    } else {
        // Real time, so the look-ahead settles while the game is paused.
        m_LookAheadPos = MoveTowards(m_LookAheadPos, engine::Vec3::zero(),
                                     lookAheadReturnSpeed * engine::Time::unscaledDeltaTime);
    }
    const engine::Vec3 aim = targetOffset + m_LookAheadPos + engine::Vec3{0, 0, m_OffsetZ};
    transform().setPosition(engine::SmoothDamp(transform().position(), aim, m_CurrentVelocity,
                                               damping, engine::Time::deltaTime));
    m_LastTargetPosition = targetOffset;

    // The fade is squared, so halfway through a quarter of the amplitude is left. A duration of
    // zero never gets here, which keeps the division below valid.
    if (shakeTime_ < shakeSeconds_) {
        shakeTime_ += engine::Time::unscaledDeltaTime;
        // Fixed frequencies rather than random draws, so a run stays repeatable for its seed.
        const float left = std::max(0.0f, 1 - shakeTime_ / shakeSeconds_);
        const float a = shakeAmplitude_ * left * left;
        shakeOffset_ = {a * std::sin(shakeTime_ * 97.0f), a * std::cos(shakeTime_ * 71.0f), 0};
        shakenPosition_ = transform().position() + shakeOffset_;
        transform().setPosition(shakenPosition_);
    }
}

}  // namespace Brambury
