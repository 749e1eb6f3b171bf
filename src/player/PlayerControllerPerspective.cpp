/*
 * Runs a press, pull and release cycle on mouse button 0 and launches the cat opposite to the
 * pull. Awake only subscribes to the player-started event; Init, run by that event, fetches the
 * parts and the input plane the aiming relies on. Each Update lets mouseUpdate choose between
 * PrepareShoot, AimShoot and Shoot, with prepared telling whether a pull is pending, and then
 * hands the result to the arc preview. AimShoot leaves launchForce for Shoot to negate and apply.
 */
#include "player/PlayerControllerPerspective.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "flow/GameManager.h"
#include "player/Camera2DFollow.h"
#include "player/LaunchArcRenderer.h"
#include "player/PlayerStats.h"

namespace Brambury {

namespace {
// A launch force at most this long (units per second) plays no launch animation.
constexpr float kJumpAnimationForce = 0.5f;
// A previous pull at most this long (world units) does not freeze the crouch.
constexpr float kCrouchPull = 0.1f;
constexpr float kZoomSeconds = 0.4f;
constexpr float kZoomResetSeconds = 1.0f;
}  // namespace

void PlayerControllerPerspective::Register() {
    engine::ComponentRegistry::Register<PlayerControllerPerspective>("PlayerControllerPerspective")
        .RequiredField("player", &PlayerControllerPerspective::player)
        .Field("forceMultiplier", &PlayerControllerPerspective::forceMultiplier)
        .Field("inputEnabled", &PlayerControllerPerspective::inputEnabled)
        .Field("enableZoomOut", &PlayerControllerPerspective::enableZoomOut)
        .Field("showTrajectory", &PlayerControllerPerspective::showTrajectory)
        .Field("launchArcRenderer", &PlayerControllerPerspective::launchArcRenderer);
}

void PlayerControllerPerspective::Awake() {
    // Kept in a member so that OnDestroy can hand back the same callback that was registered. It
    // must be bound before SetupGameEvents passes it on.
    initAction = Callback::Bind(this, &PlayerControllerPerspective::Init);
    SetupGameEvents();
}

void PlayerControllerPerspective::OnDestroy() {
    EventManager::StopListening(GameManager::GameEvents::PLAYER_STARTED, initAction);
}

void PlayerControllerPerspective::SetupGameEvents() {
    EventManager::StartListening(GameManager::GameEvents::PLAYER_STARTED, initAction);
}

void PlayerControllerPerspective::Init() {
    // Cleared ahead of the player check, so a pull left pending by an earlier start cannot launch
    // in this one.
    prepared = false;
    showTrajectory = false;
    if (!player) {
        engine::Log::Error("PlayerControllerPerspective: no player set");
        return;
    }
    playerBody = player->GetComponent<engine::Rigidbody2D>();
    playerStats = player->GetComponent<PlayerStats>();
    playerAnimator = player->GetComponentInChildren<engine::Animator>();
    // Every start of play makes a fresh marker; the old one would only pile up.
    if (arrow) engine::Destroy(*arrow);
    engine::GameObject& marker = engine::CreateGameObject("arrow");
    marker.SetActive(false);
    arrow = &marker;
    cameraGroup = engine::GameObject::Find("CameraGroup");
    // The depth is taken once per Init, so aiming assumes that the cat keeps its z during play.
    plane = engine::Plane({0, 0, 1}, {0, 0, player->transform().position().z});
}

void PlayerControllerPerspective::Update() {
    // Input goes first so that the preview gets this frame's force and angle. RenderArc is also
    // called with showTrajectory false, which tells it that aiming has ended.
    mouseUpdate();
    if (launchArcRenderer && launchArcRenderer->gameObject().activeInHierarchy())
        launchArcRenderer->RenderArc(showTrajectory, launchForce, launchAngle);
}

void PlayerControllerPerspective::mouseUpdate() {
    // The cheap checks first: the interface test is only worth making while a press may start,
    // go on or end.
    if (!inputEnabled || !playerStats) return;
    if (!prepared && !engine::Input::GetMouseButtonDown(0)) return;
    if (!playerStats->canJump && !HasNoVelocity()) return;
    if (engine::EventSystem::IsPointerOverGameObject()) return;
    const engine::Vec3 screen = engine::Input::mousePosition();

    if (engine::Input::GetMouseButtonDown(0) && !prepared) {
        PrepareShoot(screen);
    } else if (!engine::Input::GetMouseButton(0) && prepared) {
        // Tests for a button that is up, not for the frame it went up, so a release during a frame
        // turned away by the checks above still counts once they pass.
        Shoot();
    } else if (engine::Input::GetMouseButton(0) && prepared) {
        engine::Vec3 touch;
        if (!TouchOnPlane(screen, touch)) touch = engine::Vec3::zero();
        AimShoot(touch);
    }
}

void PlayerControllerPerspective::SetInputEnabled(bool enabled) {
    inputEnabled = enabled;
}

void PlayerControllerPerspective::enableInputs() {
    // Input is switched on below even when there is no main camera or it has no follow component.
    if (engine::Camera* camera = engine::Camera::main())
        if (auto* follow = camera->GetComponent<Camera2DFollow>()) follow->setEnabled(true);
    inputEnabled = true;
    for (engine::GameObject* cloud : engine::GameObject::FindGameObjectsWithTag("cloud"))
        engine::Destroy(*cloud);
}

bool PlayerControllerPerspective::HasNoVelocity() const {
    // Without a body the cat counts as moving, and mouseUpdate then depends on canJump alone.
    if (!playerBody) return false;
    const engine::Vec2 v = playerBody->velocity();
    // There is no tolerance here: a drift of 0.001 is motion. Slow drifts are covered by
    // PlayerStats, which sets canJump below its own rest speed.
    return v.x == 0.0f && v.y == 0.0f;
}

// Writes out only on success, so a caller's point stays as it was when there is no camera or the
// ray misses the plane.
bool PlayerControllerPerspective::TouchOnPlane(engine::Vec3 screen, engine::Vec3& out) const {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return false;
    const engine::Ray ray = camera->ScreenPointToRay(screen);
    float enter = 0;
    if (!plane.Raycast(ray, enter)) return false;
    out = ray.GetPoint(enter);
    return true;
}

void PlayerControllerPerspective::PrepareShoot(engine::Vec3 touchPos) {
    preparePosition = 0;
    // The crouch runs one frame behind the pull, so without this the first aiming frame would show
    // the crouch of an older one.
    force = engine::Vec3::zero();
    engine::Vec3 anchor;
    if (TouchOnPlane(touchPos, anchor)) initalTouchPos = anchor;
    if (arrow && player) {
        const engine::Vec3 p = player->transform().position();
        arrow->transform().setPosition({p.x, p.y, arrow->transform().position().z});
    }
    prepared = true;
}

void PlayerControllerPerspective::AimShoot(engine::Vec3 touchPos) {
    if (!player || !arrow || !playerStats) return;
    engine::Transform& marker = arrow->transform();
    const engine::Vec3 p = player->transform().position();
    const float markerZ = marker.position().z;

    arrow->SetActive(true);
    showTrajectory = true;

    const engine::Vec3 d = touchPos - initalTouchPos;
    const engine::Vec3 c = engine::Vec3::ClampMagnitude(d, MAX_MAGNITUDE);

    // Still the value set by the previous aiming frame, since preparePosition is recomputed
    // further down.
    ZoomOutCameras(preparePosition);

    engine::Vec3 q = p + c;
    q.z = markerZ;
    const engine::Vec3 unclamped = q;

    // Facing right the pull point stays left of and below the cat, so the launch goes right
    // and up; mirrored facing left.
    if (playerStats->faceRight) {
        if (q.x > p.x) q.x = p.x;
        if (q.y > p.y) q.y = p.y;
    } else {
        if (q.x < p.x) q.x = p.x;
        if (q.y < p.y) q.y = p.y;
    }

    // The crouch follows the previous frame's pull.
    preparePosition = force.magnitude() * 0.5f;
    if (force.magnitude() > kCrouchPull && playerAnimator) {
        // Speed 0 keeps the animator from playing on, so the crouch stays at the time given to
        // Play until Shoot restores the speed.
        playerAnimator->speed = 0;
        playerAnimator->Play("prep_jump", 0, preparePosition);
    }

    force = q - p;

    const engine::Vec3 toPlayer = engine::Vec3{p.x, p.y, markerZ} - q;
    marker.SetPositionAndRotation(
        q, engine::Quat::Euler(0, 0, std::atan2(toPlayer.y, toPlayer.x) * engine::kRad2Deg));

    // The finger never gets more than the longest pull from the anchor, nor past the clamp.
    initalTouchPos += d - c;
    // Facing right with the anchor at (0, 0) and a touch at (3, -4), the length clamp moves the
    // anchor by (1.8, -2.4) and the facing clamp by (1.2, 0). From (3, -2.4) the same touch gives
    // (0, -1.6), the very pull just used.
    initalTouchPos += unclamped - q;

    launchForce = {force.x * forceMultiplier, force.y * forceMultiplier, p.z};
    // Must follow the marker's rotation above, because its right axis now points along the launch.
    // A pull of (-1, -1) gives right.x of about 0.707 and so 45 degrees. The clamp keeps a
    // rounding result such as 1.0000001 from turning acos into NaN.
    const engine::Vec3 right = marker.right();
    launchAngle = std::acos(engine::Mathf::Clamp(right.x, -1, 1)) * engine::kRad2Deg;
}

void PlayerControllerPerspective::Shoot() {
    if (playerAnimator) {
        playerAnimator->speed = 1;
        if (launchForce.magnitude() > kJumpAnimationForce) playerAnimator->SetBool("jump", true);
        playerAnimator->SetBool("prep_jump", false);
    }
    if (arrow) arrow->SetActive(false);
    showTrajectory = false;
    if (playerBody) {
        // launchForce points along the pull, hence the signs: a pull of (0, -1.6) at 3.4 is stored
        // as (0, -5.44) and launches at (0, 5.44).
        const engine::Vec2 velocity{-launchForce.x, -launchForce.y};
        playerBody->setVelocity(velocity);
        engine::Log::Info(fmt::format("Launch: velocity ({:.3f}, {:.3f})", velocity.x, velocity.y));
    }
    force = engine::Vec3::zero();
    // PrepareShoot does not clear launchForce, so without this a press released before any aiming
    // would repeat the last launch.
    launchForce = engine::Vec3::zero();
    prepared = false;
    ResetCamerasZoom();
}

// With the default limits, a pos of 0.5 sends the group to local (1, 0, -2.5).
void PlayerControllerPerspective::ZoomOutCameras(float pos) {
    if (!enableZoomOut || !cameraGroup) return;
    // Called every aiming frame: a fresh tween each frame would restart its easing and the
    // group would only creep; a held pull keeps its tween, a changed one replaces it.
    MoveCameraGroup({panRightLimit * pos, 0, zoomOutLimit * pos}, kZoomSeconds);
}

void PlayerControllerPerspective::ResetCamerasZoom() {
    if (!enableZoomOut || !cameraGroup) return;
    MoveCameraGroup(engine::Vec3::zero(), kZoomResetSeconds);
}

// Uses cameraGroup unchecked; both callers test it first.
void PlayerControllerPerspective::MoveCameraGroup(engine::Vec3 local, float seconds) {
    // A running tween to the same place is kept even if seconds differs.
    if (zoomTween.IsActive() && local == zoomTarget) return;
    // The old tween has to stop first, or two would pull the group towards different places.
    zoomTween.Kill();
    zoomTarget = local;
    zoomTween = engine::Tweens::LocalMove(cameraGroup->transform(), local, seconds)
                    .SetEase(engine::Ease::InOutQuad);
}

}  // namespace Brambury
