/*
 * Chooses a sprite and a tilt from the body's vertical speed. Update picks the state and, on a
 * change, sets the start and target rotations and resets the interpolation parameter; FixedUpdate
 * advances that parameter and turns the object between the two.
 */
#include "player/PlayerAnimationManager.h"

#include "engine/core/Time.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void PlayerAnimationManager::Register() {
    engine::ComponentRegistry::Register<PlayerAnimationManager>("PlayerAnimationManager")
        .Field("jumping", &PlayerAnimationManager::jumping)
        .Field("falling", &PlayerAnimationManager::falling)
        .Field("idle", &PlayerAnimationManager::idle);
}

void PlayerAnimationManager::Awake() {
    // Update never chooses UNKNOWN, so its first selection always counts as a change and sets the
    // picture.
    lastState = State::UNKNOWN;
    playerSprite = GetComponent<engine::SpriteRenderer>();
    playerBody = GetComponentInParent<engine::Rigidbody2D>();
}

void PlayerAnimationManager::Update() {
    if (!playerBody) return;
    const float vy = playerBody->velocity().y;
    // Exactly 1 or -1 is still idle, and a slow pass over the top of a jump shows idle between
    // jumping and falling.
    currentState = vy > THRESHOLD ? State::JUMPING : vy < -THRESHOLD ? State::FALLING : State::IDLE;
    // Going on without a change would reset the parameter every frame and stall the tilt.
    if (currentState == lastState) return;
    lastState = currentState;

    auto show = [this](const std::shared_ptr<engine::Sprite>& sprite) {
        if (playerSprite && sprite) playerSprite->sprite = sprite;
    };
    // Starting from the present angle keeps a change in mid-tilt from jumping.
    currentRotation = transform().rotation();
    switch (currentState) {
        case State::JUMPING:
            show(jumping);
            targetRotation = engine::Quat::Euler(0, 0, INCLINATION);
            break;
        case State::FALLING:
            show(falling);
            targetRotation = engine::Quat::Euler(0, 0, -INCLINATION);
            break;
        default:
            show(idle);
            targetRotation = engine::Quat::identity();
            break;
    }
    acumulatedDeltaTime = 0;
}

void PlayerAnimationManager::FixedUpdate() {
    // At SPEED 10 the parameter reaches 1 after 0.1 s; a 0.02 s step adds 0.2.
    acumulatedDeltaTime += engine::Time::fixedDeltaTime * SPEED;
    switch (currentState) {
        case State::JUMPING:
        case State::FALLING:
            transform().setRotation(
                engine::Quat::Slerp(currentRotation, targetRotation, acumulatedDeltaTime));
            break;
        case State::IDLE:
            // Each step starts where the last ended while the parameter keeps growing: the
            // return to upright speeds up.
            transform().setRotation(
                engine::Quat::Slerp(currentRotation, targetRotation, acumulatedDeltaTime));
            // From 20 degrees with 0.02 s steps the angle goes 16, 9.6, 3.84, 0.77, 0.
            currentRotation = transform().rotation();
            break;
        case State::UNKNOWN:
            break;
    }
}

}  // namespace Brambury
