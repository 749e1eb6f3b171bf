/*
 * Turns the first touch into a slingshot launch of the object tagged "Player". Update reads the
 * touch phase and calls PrepareShoot on the press, AimShoot while the finger moves and Shoot on
 * release. They share the drag anchor, force and touchDuration, so a release launches with
 * whatever force the last aim left. Awake has to find the cat before Update does anything.
 */
#include "player/PlayerController.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "player/PlayerStats.h"

namespace Brambury {

namespace {
// A touch must be held this long (seconds) before it aims.
constexpr float kAimDelay = 0.1f;
}  // namespace

void PlayerController::Register() {
    engine::ComponentRegistry::Register<PlayerController>("PlayerController")
        .Field("arrow", &PlayerController::arrow)
        .Field("forceMultiplier", &PlayerController::forceMultiplier)
        .Field("jumpAudio", &PlayerController::jumpAudio);
}

void PlayerController::Awake() {
    inputEnabled = true;
    player = engine::GameObject::FindWithTag("Player");
    if (!player) return;
    playerBody = player->GetComponent<engine::Rigidbody2D>();
    playerStats = player->GetComponent<PlayerStats>();
    playerAnimator = player->GetComponentInChildren<engine::Animator>();
}

void PlayerController::SetInputEnabled(bool enabled) {
    inputEnabled = enabled;
}

void PlayerController::Update() {
    if (!inputEnabled || engine::Input::touchCount() < 1 || !player) return;
    // A resting body lets a touch through even when canJump is false or there are no stats.
    // Without a body this is false, and canJump alone decides.
    const bool still = playerBody && playerBody->velocity() == engine::Vec2{};
    if (!(playerStats && playerStats->canJump) && !still) return;

    const engine::Touch touch = engine::Input::GetTouch(0);
    // Added before the phase is looked at, so a press discards this frame's share. At 0.04 s a
    // frame the sum runs 0.04, 0.08, 0.12, and a move first aims on the third frame after the
    // press.
    touchDuration += engine::Time::deltaTime;
    if (touch.tapCount == 1) {
        if (touch.phase == engine::TouchPhase::Began)
            PrepareShoot(touch.position);
        else if (touch.phase == engine::TouchPhase::Moved && touchDuration >= kAimDelay)
            AimShoot(WorldPoint(touch.position));
        else if (touch.phase == engine::TouchPhase::Ended)
            Shoot();
    } else if (touch.tapCount >= 2 && touch.phase == engine::TouchPhase::Ended) {
        // Waiting for the end of the touch turns the cat once per double tap instead of on every
        // frame of it.
        if (playerStats) playerStats->faceRight = !playerStats->faceRight;
        touchDuration = 0;
    }
}

// Reads the cat's position unchecked, so callers need a player, as Update ensures. With the camera
// at z = -10 and the cat at z = 0 the depth is 10.
engine::Vec3 PlayerController::WorldPoint(engine::Vec2 screen) const {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return {};
    // At the cat's depth: a depth of 0 would put every touch at the camera itself.
    const float depth = player->transform().position().z - camera->transform().position().z;
    return camera->ScreenToWorldPoint(screen, depth);
}

void PlayerController::PrepareShoot(engine::Vec2 screen) {
    touchDuration = 0;
    preparePosition = 0;
    force = engine::Vec3::zero();
    initalTouchPos = WorldPoint(screen);
    if (arrow) {
        const engine::Vec3 p = player->transform().position();
        arrow->transform().setPosition({p.x, p.y, arrow->transform().position().z});
    }
}

void PlayerController::AimShoot(engine::Vec3 touch) {
    if (!player) return;
    engine::Vec3 p = player->transform().position();
    p.z = 0;
    const float markerZ = arrow ? arrow->transform().position().z : 0.0f;
    if (arrow) arrow->SetActive(true);

    const engine::Vec3 d = touch - initalTouchPos;
    const engine::Vec3 c = engine::Vec3::ClampMagnitude(d, MAX_MAGNITUDE);
    engine::Vec3 q = p + c;
    q.z = markerZ;
    const engine::Vec3 unclamped = q;
    const bool faceRight = !playerStats || playerStats->faceRight;
    // Facing right, a pull to the right is cut back to the cat's own x, so the launch cannot go
    // left; y stays free.
    if (faceRight ? q.x > p.x : q.x < p.x) q.x = p.x;

    preparePosition = c.magnitude() * 0.5f;
    if (playerAnimator) {
        // Speed 0 holds the crouch at the chosen time; Shoot must set it back to 1.
        playerAnimator->speed = 0;
        playerAnimator->Play("prep_jump", 0, preparePosition);
    }

    force = q - p;
    if (arrow) {
        const engine::Vec3 toPlayer = engine::Vec3{p.x, p.y, markerZ} - q;
        arrow->transform().SetPositionAndRotation(
            q, engine::Quat::Euler(0, 0, std::atan2(toPlayer.y, toPlayer.x) * engine::kRad2Deg));
    }
    // The anchor takes up what the clamps cut off, so moving the finger back shortens the pull at
    // once. A drag of -3 cut to -2 shifts the anchor by -1, and the same finger then reads -2.
    initalTouchPos += d - c;
    initalTouchPos += unclamped - q;
}

void PlayerController::Shoot() {
    if (playerAnimator) {
        playerAnimator->speed = 1;
        playerAnimator->SetBool("jump", true);
        playerAnimator->SetBool("prep_jump", false);
    }
    if (jumpAudio) {
        jumpAudio->setPitch(static_cast<float>(engine::Random::Range(9, 13)) / 10.0f);
        jumpAudio->Play();
    }
    if (arrow) arrow->SetActive(false);
    // The velocity is replaced, not added to. A pull of (-2, -1) at 3.4 gives (6.8, 3.4).
    if (playerBody)
        playerBody->setVelocity({-force.x * forceMultiplier, -force.y * forceMultiplier});
    touchDuration = 0;
}

}  // namespace Brambury
