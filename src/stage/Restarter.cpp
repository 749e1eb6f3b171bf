/*
 * Handles death and restart in the obstacle stream, and removes objects that enter a second kind
 * of trigger. When the player enters, Kill freezes it through FreezeCat and keeps its body and
 * animator in fields; after a delay the Respawn coroutine reads them to undo the freeze on a fresh
 * row. The respawning_ flag spans that wait, so deaths cannot overlap.
 */
#include "stage/Restarter.h"

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/fx/SpriteShatter.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"
#include "stage/AccessoriesScript.h"
#include "stage/ObstacleManager.h"
#include "stage/RestarterRoom.h"

namespace StageGenerator {

void Restarter::Register() {
    engine::ComponentRegistry::Register<Restarter>("Restarter");
}

void DestroyObstacles::Register() {
    engine::ComponentRegistry::Register<DestroyObstacles>("DestroyObstacles");
}

// Any of these may stay null when its object is not in the scene, so Respawn checks each before
// use.
void Restarter::Awake() {
    if (engine::GameObject* go = engine::GameObject::Find("PlayerManager"))
        playerController = go->GetComponent<Brambury::PlayerControllerPerspective>();
    if (engine::GameObject* cat = engine::GameObject::FindWithTag("Player"))
        accessoriesScript = cat->GetComponent<AccessoriesScript>();
    spawnPoint = engine::GameObject::Find("SpawnPoint");
    if (engine::GameObject* go = engine::GameObject::Find("ObstacleManager"))
        obstacleManager = go->GetComponent<ObstacleManager>();
}

void Restarter::OnTriggerEnter2D(engine::Collider2D& entering) {
    if (!isActiveAndEnabled()) return;
    if (entering.CompareTag("Player")) {
        Kill(entering);
    } else if (entering.CompareTag("movable")) {
        // The engine's shatter breaks the object itself where it is.
        if (auto* shatter = entering.gameObject().GetComponentInChildren<engine::SpriteShatter>())
            shatter->Shatter(*this, [](float, engine::ShatterState) {});
    }
}

void Restarter::Kill(engine::Collider2D& cat) {
    // One death at a time: a second entry while frozen decides nothing.
    if (respawning_) return;
    respawning_ = true;
    other = &cat;
    const FrozenCat frozen = FreezeCat(cat, playerController.get());
    rb = frozen.body;
    anim = frozen.animator;
    StartCoroutine(Respawn());
}

engine::Routine Restarter::Respawn() {
    // Kill returns to its caller at this wait; everything below runs once the delay has passed.
    co_await engine::WaitForSeconds(kRespawnDelay);
    respawning_ = false;
    // Must come before the player is moved: Reset puts the spawn point on the new first obstacle,
    // and its position is read below.
    if (obstacleManager) obstacleManager->Reset();
    // Lifts the kinematic state set by FreezeCat, so that physics moves the cat again.
    if (rb) rb->setIsKinematic(false);
    if (other) {
        engine::GameObject& player = other->gameObject();
        if (auto* stats = player.GetComponent<Brambury::PlayerStats>()) stats->faceRight = true;
        if (spawnPoint) player.transform().setPosition(spawnPoint->transform().position());
    }
    if (anim) {
        anim->SetBool("pre_death", false);
        anim->SetBool("death", false);
    }
    // FreezeCat destroyed the objects tagged "flying", so the cat gets a new set of accessories.
    if (accessoriesScript) accessoriesScript->Randomize();
    if (playerController) playerController->inputEnabled = true;
    if (engine::Camera* camera = engine::Camera::main())
        camera->transform().setPosition({0, 0, -11});
}

void DestroyObstacles::OnTriggerEnter2D(engine::Collider2D& other) {
    engine::Log::Info("Destruir: " + other.gameObject().name());
    engine::Destroy(other.gameObject());
}

}  // namespace StageGenerator
