#include "player/PlayerStats.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "flow/GameManager.h"
#include "player/GroundDetector.h"
#include "stage/RestarterRoom.h"

namespace Brambury {

namespace {
// Below this speed (units per second) the cat counts as still.
constexpr float kRestSpeed = 0.1f;
// Grounded seconds of stillness after which the launch animation ends.
constexpr float kLandedDelay = 0.025f;
// Sideways speed below which a drop onto the bottom of a room counts as straight down.
constexpr float kStraightDrop = 0.2f;
// The downward cast: a thin box just below the cat's feet.
constexpr float kCastDrop = 0.7f;
constexpr engine::Vec2 kCastSize{0.68f, 0.1f};
// How far below the cast's start a piece may be and still be the one stood on.
constexpr float kStandingGap = 0.05f;
}  // namespace

void PlayerStats::Register() {
    engine::ComponentRegistry::Register<PlayerStats>("PlayerStats")
        .Field("canJump", &PlayerStats::canJump)
        .Field("groundDetectorObj", &PlayerStats::groundDetectorObj)
        .Field("faceRight", &PlayerStats::faceRight);
}

void PlayerStats::Awake() {
    initAction = Callback::Bind(this, &PlayerStats::Init);
    SetupGameEvents();
}

void PlayerStats::OnDestroy() {
    EventManager::StopListening(GameManager::GameEvents::GAME_MANAGER_STARTED, initAction);
}

void PlayerStats::SetupGameEvents() {
    EventManager::StartListening(GameManager::GameEvents::GAME_MANAGER_STARTED, initAction);
}

void PlayerStats::Init() {
    groundDetector =
        groundDetectorObj ? groundDetectorObj->GetComponent<GroundDetector>() : nullptr;
    if (!groundDetector)
        engine::Log::Warning("PlayerStats: no GroundDetector on groundDetectorObj");
    cat_dummy = engine::GameObject::Find("cat_dummy");
    rigidbody = GetComponent<engine::Rigidbody2D>();
    playerAnimator = GetComponentInChildren<engine::Animator>();
    initiated = true;
    EventManager::TriggerEvent(GameManager::GameEvents::PLAYER_STARTED);
}

void PlayerStats::FixedUpdate() {
    if (initiated) UpdatePlayerAnimation();
}

void PlayerStats::UpdatePlayerAnimation() {
    if (!rigidbody) return;
    const engine::Vec2 v = rigidbody->velocity();
    const float speed = v.magnitude();
    engine::Animator* animator = playerAnimator.get();

    // Without a foot trigger only the rest rule can ground the cat.
    canJump = groundDetector && !groundDetector->falling;

    // Only the sign of x mirrors: the size belongs to the cat's animations (the launch stretch,
    // the crouch, the death), which write the scale only when their pose changes. Writing the
    // size back to 1 here undid their pose every step, and each such write moved the scarf's
    // body with the picture.
    if (cat_dummy) {
        const engine::Vec3 scale = cat_dummy->transform().localScale();
        const float size = std::abs(scale.x);
        cat_dummy->transform().setLocalScale({faceRight ? size : -size, scale.y, scale.z});
    }

    if (!canJump && speed < kRestSpeed) {
        canJump = true;
        if (animator) animator->SetBool("pre_death", false);
    }

    if (speed < kRestSpeed && canJumpDelay > kLandedDelay && animator)
        animator->SetBool("jump", false);

    canJumpDelay = canJump ? canJumpDelay + engine::Time::fixedDeltaTime : 0.0f;

    const engine::Vec2 p = rigidbody->position();
    const engine::RaycastHit2D hit = engine::Physics2D::BoxCast(
        {p.x, p.y - kCastDrop}, kCastSize, 0, {0, -1}, engine::Physics2D::kInfinity);
    engine::GameObject* below = hit ? &hit.collider->gameObject() : nullptr;

    // Over the bottom the warning follows the drop: drifting sideways clears it at once.
    if (below && below->name() == "BottomLimit" && animator)
        animator->SetBool("pre_death", !canJump && -kStraightDrop < v.x && v.x < kStraightDrop);

    if (below && below->CompareTag("obstacle")) {
        if (lastObstacle.get() != below) {
            lastObstacle = below;
            engine::Log::Info("Ultimo obstáculo: " + below->name());
        }
        // Stood on: grounded, with the piece right under the feet (the cast starts inside it),
        // not at rest in the air above it at the top of a leap.
        if (canJump && hit.distance <= kStandingGap) RememberSafeObstacle(*below);
    } else if (animator) {
        animator->SetBool("pre_death", false);
    }
}

void PlayerStats::RememberSafeObstacle(engine::GameObject& below) {
    engine::GameObject& piece = PieceOf(below);
    if (!IsSafe(piece)) return;
    lastSafeObstacle = &piece;
    lastSafeObstacleParent_ = piece.parent();
}

engine::GameObject* PlayerStats::LastSafeObstacle() const {
    engine::GameObject* piece = lastSafeObstacle.get();
    if (!piece || piece->parent() != lastSafeObstacleParent_.get()) return nullptr;
    return piece;
}

engine::GameObject& PlayerStats::PieceOf(engine::GameObject& part) {
    engine::GameObject* piece = &part;
    for (engine::GameObject* o = part.parent(); o; o = o->parent())
        if (o->CompareTag("obstacle")) piece = o;
    return *piece;
}

bool PlayerStats::IsSafe(const engine::GameObject& piece) {
    for (const auto* hazard : piece.GetComponentsInChildren<StageGenerator::RestarterRoom>(true))
        if (hazard->enabled()) return false;
    return true;
}

}  // namespace Brambury
