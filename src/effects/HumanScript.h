#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class BoxCollider2D;
}  // namespace engine

namespace Brambury {

/// A person in a room who gets a fright when the cat lands on or bumps into them: two seconds
/// after a contact with the cat begins, the animator's "susto" goes on and the person's box
/// stops being solid (the cat drops through); two seconds after a contact ends, both go back.
/// Every contact start or end begins its own wait. Nothing of the run depends on it.
class HumanScript : public engine::Component {
public:
    /// Seconds from a contact to the fright, or from its end to the recovery.
    static constexpr float kDelay = 2.0f;

    void Awake() override;
    /// A pooled piece comes back calm and solid.
    void OnEnable() override;
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
    void OnCollisionExit2D(const engine::Collision2D& collision) override;
    static void Register();

private:
    engine::Routine Fright(bool frightened);

    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::BoxCollider2D> collider;
};

}  // namespace Brambury
