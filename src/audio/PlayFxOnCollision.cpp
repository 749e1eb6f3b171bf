/*
 * Plays the object's own audio source on a collision, with a flag that blocks repeats until the
 * component is disabled.
 */
#include "audio/PlayFxOnCollision.h"

#include "engine/audio/AudioSource.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "flow/GameManager.h"

namespace Brambury {

void PlayFxOnCollision::Register() {
    engine::ComponentRegistry::Register<PlayFxOnCollision>("PlayFxOnCollision");
}

void PlayFxOnCollision::Start() {
    audioSource = GetComponent<engine::AudioSource>();
}

void PlayFxOnCollision::OnCollisionEnter2D(const engine::Collision2D&) {
    // A contact before the game has started returns without setting the flag, so it does not use
    // up the play.
    if (played || !GameManager::gameStarted) return;
    if (engine::AudioSource* source = audioSource.get()) source->Play();
    played = true;
}

void PlayFxOnCollision::OnDisable() {
    played = false;
}

}  // namespace Brambury
