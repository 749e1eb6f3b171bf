#pragma once

#include "engine/core/Math.h"
#include "engine/render/Ray.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/tween/Tween.h"
#include "flow/EventManager.h"

namespace engine {
class Animator;
class GameObject;
class Rigidbody2D;
}  // namespace engine

namespace Brambury {

class LaunchArcRenderer;
class PlayerStats;

/// The launch controller, on "PlayerManager": a press, a pull back and a release launch the
/// cat opposite to the pull, slingshot fashion. While aiming it keeps an aim marker at the
/// pull point, scrubs the crouch by the pull, optionally zooms the camera group out, and feeds
/// the trajectory preview every frame. Works only after "PLAYER_STARTED" (Init), and only
/// while inputEnabled and the cat is grounded or exactly still.
class PlayerControllerPerspective : public engine::Component {
public:
    /// The cat: its Rigidbody2D, PlayerStats and (on it or a child) Animator. Scene-set.
    engine::Ref<engine::GameObject> player;
    /// Aim marker, made by Init: at the pull point, its right axis towards the cat. Active
    /// only while aiming.
    engine::Ref<engine::GameObject> arrow;
    /// Launch speed (units per second) per world unit of pull. Scene-set.
    float forceMultiplier = 3.4f;
    /// Longest pull in world units.
    static constexpr float MAX_MAGNITUDE = 2.0f;
    /// Drag anchor (world): the pull is measured from here; dragged along by the finger beyond
    /// the longest pull or the facing clamp.
    engine::Vec3 initalTouchPos;
    /// Current pull: pull point minus the cat's position. The tutorial hint reads its length.
    engine::Vec3 force;
    /// The cat's body, from Init.
    engine::Ref<engine::Rigidbody2D> playerBody;
    /// The cat's state, from Init.
    engine::Ref<PlayerStats> playerStats;
    /// First animator on the cat or its children, from Init.
    engine::Ref<engine::Animator> playerAnimator;
    /// Normalised crouch time (0..1) frozen while aiming: half the pull. Also the zoom factor.
    float preparePosition = 0;
    /// Input is taken only while true; off until the start-of-run camera move has finished.
    bool inputEnabled = false;
    /// A press was accepted and a launch is pending.
    bool prepared = false;
    /// Input plane: normal +z through the cat's depth at Init.
    engine::Plane plane;
    /// x, y: force × forceMultiplier (units per second, opposite to the launch); z: the cat's z.
    engine::Vec3 launchForce;
    /// Unsigned angle in degrees (0..180) between +x and the launch direction.
    float launchAngle = 0;
    /// Move the camera group with the pull (a zoom-out). Scene-set.
    bool enableZoomOut = false;
    /// The object named "CameraGroup", found by Init.
    engine::Ref<engine::GameObject> cameraGroup;
    /// Camera group local z per unit of preparePosition.
    float zoomOutLimit = -5;
    /// Camera group local x per unit of preparePosition.
    float panRightLimit = 2;
    /// The preview should draw the arc.
    bool showTrajectory = false;
    /// The trajectory preview, fed every frame while its object is active. Scene-set.
    engine::Ref<LaunchArcRenderer> launchArcRenderer;

    /// Binds Init and listens for "PLAYER_STARTED".
    void Awake() override;
    /// Stops listening.
    void OnDestroy() override;
    /// Input, then the preview.
    void Update() override;

    /// Listens for "PLAYER_STARTED" with Init.
    void SetupGameEvents();
    /// Takes the cat's parts, makes a fresh aim marker, finds the camera group and sets the
    /// input plane. Runs on every "PLAYER_STARTED".
    void Init();
    /// The per-frame press, release and aim handling.
    void mouseUpdate();
    /// Sets inputEnabled.
    void SetInputEnabled(bool enabled);
    /// Switches the follow camera and input on and destroys every object tagged "cloud".
    void enableInputs();
    /// The cat's velocity is exactly (0, 0).
    bool HasNoVelocity() const;
    /// Press at a screen position (pixels, y up): the anchor is where it meets the plane.
    void PrepareShoot(engine::Vec3 touchPos);
    /// Aim at a world point on the input plane. Needs Init.
    void AimShoot(engine::Vec3 touchPos);
    /// Release: the cat's velocity becomes −launchForce (x, y).
    void Shoot();
    /// Tweens the camera group towards the zoom for `pos` (0.4 s). Only with enableZoomOut.
    void ZoomOutCameras(float pos);
    /// Tweens the camera group back (1 s). Only with enableZoomOut.
    void ResetCamerasZoom();
    /// The launch force handed to the preview.
    engine::Vec3 getLaunchForce() const { return launchForce; }
    /// The launch angle handed to the preview, degrees.
    float getLaunchAngle() const { return launchAngle; }
    static void Register();

private:
    /// Where a ray from the main camera through a screen point meets the plane.
    bool TouchOnPlane(engine::Vec3 screen, engine::Vec3& out) const;
    /// Tweens the camera group's local position, keeping a running tween to the same place.
    void MoveCameraGroup(engine::Vec3 local, float seconds);

    Callback initAction;
    engine::Tween zoomTween;
    engine::Vec3 zoomTarget;
};

}  // namespace Brambury
