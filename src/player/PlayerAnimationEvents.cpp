#include "player/PlayerAnimationEvents.h"

#include <fmt/format.h>

#include "engine/anim/AnimationEvents.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
void PlayOnMainCamera(const engine::AudioNode& node) {
    if (node.empty()) return;
    if (engine::Camera* camera = engine::Camera::main())
        engine::AudioNodes::Play(node, camera->gameObject());
}
}  // namespace

void PlayerAnimationEvents::Register() {
    engine::ComponentRegistry::Register<PlayerAnimationEvents>("PlayerAnimationEvents")
        .Field("plopInFx", &PlayerAnimationEvents::plopInFx)
        .Field("plopOutFx", &PlayerAnimationEvents::plopOutFx);
    engine::AnimationEvents::Register<PlayerAnimationEvents>("PlayPlopInFx",
                                                             &PlayerAnimationEvents::PlayPlopInFx);
    engine::AnimationEvents::Register<PlayerAnimationEvents>("PlayPlopOutFx",
                                                             &PlayerAnimationEvents::PlayPlopOutFx);
    engine::AnimationEvents::Register<PlayerAnimationEvents>("PrintFloat",
                                                             &PlayerAnimationEvents::PrintFloat);
}

void PlayerAnimationEvents::PlayPlopInFx() {
    PlayOnMainCamera(plopInFx);
}

void PlayerAnimationEvents::PlayPlopOutFx() {
    PlayOnMainCamera(plopOutFx);
}

void PlayerAnimationEvents::PrintFloat(float theValue) {
    engine::Log::Info(fmt::format("PrintFloat is called with a value of {}", theValue));
}

}  // namespace Brambury
