#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "flow/EventManager.h"

namespace engine {
class Animator;
class GameObject;
class Rigidbody2D;
}  // namespace engine

namespace Brambury {

class GroundDetector;

/// The cat's state during a run: whether it may launch (`canJump`), which way it faces and the
/// last obstacle it was above. Sits on the cat (tagged "Player") next to its Rigidbody2D; its
/// per-step update runs only after `Init`, which "GAME_PLAY_STARTED" calls.
class PlayerStats : public engine::Component {
public:
    /// Grounded (foot trigger touching) or at rest: a launch is allowed. Read by the launch
    /// controller and the tutorial hint; recomputed every physics step.
    bool canJump = false;
    /// Object carrying the foot trigger's GroundDetector. Scene-set.
    engine::Ref<engine::GameObject> groundDetectorObj;
    /// The cat's picture ("cat_dummy"); its x scale (±1) mirrors the cat for facing, its y and z
    /// scale are left to the animations. Set by Init.
    engine::Ref<engine::GameObject> cat_dummy;
    /// Taken from groundDetectorObj by Init.
    engine::Ref<GroundDetector> groundDetector;
    /// The cat faces +x. The run controller sets it true on every reset.
    bool faceRight = true;
    /// The cat's body (same object). Set by Init.
    engine::Ref<engine::Rigidbody2D> rigidbody;
    /// First animator on the cat or its children. Set by Init.
    engine::Ref<engine::Animator> playerAnimator;
    /// The last object tagged "obstacle" found under the cat, deadly ones included (the floor
    /// "BottomLimit", a stove's hot plates).
    engine::Ref<engine::GameObject> lastObstacle;
    /// The last piece of furniture the cat stood on of which no part is deadly: where a revive
    /// puts it back. Read it through LastSafeObstacle().
    engine::Ref<engine::GameObject> lastSafeObstacle;
    /// Game seconds for which canJump has been true, counted in physics steps.
    float canJumpDelay = 0;
    /// Init has run; the per-step update waits for it.
    bool initiated = false;

    /// Binds Init and listens for "GAME_PLAY_STARTED".
    void Awake() override;
    /// Stops listening.
    void OnDestroy() override;
    /// Listens for "GAME_PLAY_STARTED" with Init.
    void SetupGameEvents();
    /// Takes the foot trigger, the picture, the body and the animator, then raises
    /// "PLAYER_STARTED". Runs on every start of play.
    void Init();
    /// Once per physics step, after Init.
    void FixedUpdate() override;
    /// Grounding, facing, the end of the launch animation, the bottom warning and the last
    /// obstacle, in that order. Uses the physics step length; call only from a physics step.
    void UpdatePlayerAnimation();
    /// lastSafeObstacle while it still stands where the cat stood on it; null once it has gone
    /// back to its pool (and maybe into another room since).
    engine::GameObject* LastSafeObstacle() const;
    /// The piece of furniture `part` belongs to: its outermost ancestor tagged "obstacle".
    static engine::GameObject& PieceOf(engine::GameObject& part);
    /// No part of the piece is deadly.
    static bool IsSafe(const engine::GameObject& piece);
    static void Register();

private:
    void RememberSafeObstacle(engine::GameObject& below);

    Callback initAction;
    /// Where lastSafeObstacle stood when the cat stood on it.
    engine::Ref<engine::GameObject> lastSafeObstacleParent_;
};

}  // namespace Brambury
