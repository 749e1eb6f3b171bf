#pragma once

#include "engine/anim/Animator.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "flow/GameManager.h"
#include "player/PlayerControllerPerspective.h"

namespace StageGenerator {

/// What every deadly touch does to the cat first: no more launches, the cat held where it touched
/// with its "death" flag set, the flying accessories gone. Gives the cat's body and animator
/// (either may be absent).
struct FrozenCat {
    engine::Rigidbody2D* body = nullptr;
    engine::Animator* animator = nullptr;
};
FrozenCat FreezeCat(engine::Collider2D& cat, Brambury::PlayerControllerPerspective* controller);

/// A deadly surface. A solid contact with the player ends the run (input off, the cat frozen
/// with its "death" flag, flying accessories gone, the run controller's death routine begun);
/// a contact with a "Shatterable" object breaks it. Does nothing while disabled or before the run
/// has started (the start button), and starts no second death while the cat is already dying.
class RestarterRoom : public engine::Component {
public:
    void Awake() override;
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
    /// What a solid contact of the cat with this surface does (nothing before the start).
    void Kill(engine::Collider2D& cat);
    static void Register();

private:
    void Break(engine::Collider2D& shatterable);

    engine::Ref<Brambury::PlayerControllerPerspective> playerController;
    engine::Ref<Brambury::GameManager> gameManager;
};

}  // namespace StageGenerator
