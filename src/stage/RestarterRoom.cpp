#include "stage/RestarterRoom.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/fx/SpriteShatter.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "flow/GameManager.h"
#include "player/PlayerControllerPerspective.h"

namespace StageGenerator {

void RestarterRoom::Register() {
    engine::ComponentRegistry::Register<RestarterRoom>("RestarterRoom");
}

void RestarterRoom::Awake() {
    if (engine::GameObject* go = engine::GameObject::Find("PlayerManager"))
        playerController = go->GetComponent<Brambury::PlayerControllerPerspective>();
    if (engine::GameObject* go = engine::GameObject::Find("GameManagerFull"))
        gameManager = go->GetComponent<Brambury::GameManager>();
}

void RestarterRoom::OnCollisionEnter2D(const engine::Collision2D& collision) {
    if (!isActiveAndEnabled() || !collision.collider) return;
    engine::Collider2D& other = *collision.collider;
    if (other.CompareTag("Player")) {
        Kill(other);
    } else if (other.CompareTag("Shatterable")) {
        Break(other);
    }
}

FrozenCat FreezeCat(engine::Collider2D& cat, Brambury::PlayerControllerPerspective* controller) {
    if (controller) controller->inputEnabled = false;
    FrozenCat frozen{cat.attachedRigidbody(),
                     cat.gameObject().GetComponentInChildren<engine::Animator>()};
    if (frozen.body) {
        frozen.body->setIsKinematic(true);
        frozen.body->setVelocity({0, 0});
    }
    if (frozen.animator) frozen.animator->SetBool("death", true);
    for (engine::GameObject* flying : engine::GameObject::FindGameObjectsWithTag("flying"))
        engine::Destroy(*flying);
    return frozen;
}

void RestarterRoom::Kill(engine::Collider2D& cat) {
    // Before the start button there is no run to end.
    if (!Brambury::GameManager::gameStarted) return;
    // Pooled pieces are made at scene start, maybe before the run controller: look again.
    if (!gameManager || !playerController) Awake();
    // Two deadly contacts in one step would decide the end twice.
    if (gameManager && gameManager->isDying()) return;
    FreezeCat(cat, playerController.get());
    if (gameManager) StartCoroutine(gameManager->GameOver());
}

void RestarterRoom::Break(engine::Collider2D& shatterable) {
    auto* shatter = shatterable.gameObject().GetComponent<engine::SpriteShatter>();
    if (!shatter) return;
    engine::GameObject* go = &shatterable.gameObject();
    // The piece owns the reports: they end with it.
    shatter->Shatter(*go, [go](float, engine::ShatterState) {
        // The effect reports more than once; the breaking sound plays once.
        auto* sound = go->GetComponentInParent<engine::AudioSource>();
        if (sound && !sound->isPlaying()) sound->Play();
        engine::GameObject* parent = go->parent();
        if (parent && !parent->CompareTag("movable_permanent")) engine::Destroy(*parent, 5);
    });
}

}  // namespace StageGenerator
