/*
 * Turns collisions into a sound on the camera's object, filtered by game state, closing speed and
 * time since the last sound.
 */
#include "audio/PlayFxOnImpact.h"

#include <cmath>

#include "engine/audio/AudioNodes.h"
#include "engine/core/Time.h"
#include "engine/physics/Collision2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "flow/GameManager.h"

namespace Brambury {

void PlayFxOnImpact::Register() {
    engine::ComponentRegistry::Register<PlayFxOnImpact>("PlayFxOnImpact")
        .RequiredField("fx", &PlayFxOnImpact::fx)
        .Field("minSpeed", &PlayFxOnImpact::minSpeed);
}

void PlayFxOnImpact::OnCollisionEnter2D(const engine::Collision2D& collision) {
    if (!GameManager::gameStarted || collision.contacts.empty()) return;
    const engine::Vec2 normal = collision.contacts.front().normal;
    const engine::Vec2 v = collision.relativeVelocity;
    // The dot product keeps only the speed along the normal, and abs accepts either direction of
    // it. With normal (0, 1), a velocity of (5, -0.4) gives 0.4, silent at a minimum of 1.
    if (std::abs(v.x * normal.x + v.y * normal.y) < minSpeed) return;
    const double now = engine::Time::unscaledTime;  // the engine clock: repeatable headless
    // A negative lastPlayed_ means no sound yet, so the first impact is not held back.
    if (lastPlayed_ >= 0 && now - lastPlayed_ < kMinSecondsApart) return;
    lastPlayed_ = now;
    if (engine::GameObject* camera = engine::GameObject::FindWithTag("MainCamera"))
        engine::AudioNodes::Play(fx, *camera);
}

}  // namespace Brambury
