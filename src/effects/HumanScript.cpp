/*
 * Contact events start a delayed routine, and the routine sets the animation and the collider
 * together. Both directions use the same routine with opposite flags. OnEnable puts the calm state
 * back without a wait.
 */
#include "effects/HumanScript.h"

#include "engine/anim/Animator.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
// A collision may come without a game object, so that is tested before the tag.
bool IsPlayer(const engine::Collision2D& collision) {
    return collision.gameObject && collision.gameObject->CompareTag("Player");
}
}  // namespace

void HumanScript::Register() {
    engine::ComponentRegistry::Register<HumanScript>("HumanScript");
}

void HumanScript::Awake() {
    animator = GetComponent<engine::Animator>();
    collider = GetComponent<engine::BoxCollider2D>();
}

void HumanScript::OnEnable() {
    if (animator) animator->SetBool("susto", false);
    if (collider) collider->setEnabled(true);
}

void HumanScript::OnCollisionEnter2D(const engine::Collision2D& collision) {
    if (IsPlayer(collision)) StartCoroutine(Fright(true));
}

void HumanScript::OnCollisionExit2D(const engine::Collision2D& collision) {
    if (IsPlayer(collision)) StartCoroutine(Fright(false));
}

engine::Routine HumanScript::Fright(bool frightened) {
    // Waits overlap and do not cancel each other: contact at 0 s and parting at 0.5 s give the
    // fright at 2 s and the recovery at 2.5 s.
    co_await engine::WaitForSeconds(kDelay);
    if (animator) animator->SetBool("susto", frightened);
    if (collider) collider->setEnabled(!frightened);
}

}  // namespace Brambury
