/*
 * Finds the tagged camera object, keeps it for later plays, and starts the effect there for the
 * derived triggers.
 */
#include "audio/MainCameraFx.h"

#include "engine/core/Log.h"

namespace Brambury {

engine::GameObject* MainCameraFx::Camera() {
    if (!camera) camera = engine::GameObject::FindWithTag("MainCamera");
    if (!camera) engine::Log::Warning("no object tagged MainCamera to play {} on", fx.name);
    return camera.get();
}

engine::AudioNodeHandle MainCameraFx::PlayOnCamera(std::function<void()> onComplete) {
    // An empty effect returns before the lookup, so it causes no warning about a missing camera.
    if (fx.empty()) return {};
    engine::GameObject* object = Camera();
    if (!object) return {};
    return engine::AudioNodes::Play(fx, *object, std::move(onComplete));
}

}  // namespace Brambury
