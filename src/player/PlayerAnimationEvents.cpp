/*
 * Gives animation clips named entry points: Register binds each event name to a method, and those
 * methods play a sound node or write a log line without keeping any state.
 */
#include "player/PlayerAnimationEvents.h"

#include <fmt/format.h>

#include "engine/anim/AnimationEvents.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void PlayerAnimationEvents::Register() {
    engine::ComponentRegistry::Register<PlayerAnimationEvents>("PlayerAnimationEvents")
        .Field("plopInFx", &PlayerAnimationEvents::plopInFx)
        .Field("plopOutFx", &PlayerAnimationEvents::plopOutFx);
    // The string is the key a clip's event is matched by, separate from the C++ method name;
    // renaming the method is harmless, but changing the string disconnects clips that use it.
    engine::AnimationEvents::Register<PlayerAnimationEvents>("PlayPlopInFx",
                                                             &PlayerAnimationEvents::PlayPlopInFx);
    engine::AnimationEvents::Register<PlayerAnimationEvents>("PlayPlopOutFx",
                                                             &PlayerAnimationEvents::PlayPlopOutFx);
    engine::AnimationEvents::Register<PlayerAnimationEvents>("PrintFloat",
                                                             &PlayerAnimationEvents::PrintFloat);
}

void PlayerAnimationEvents::PlayPlopInFx() {
    engine::AudioNodes::PlayOnMainCamera(plopInFx);
}

void PlayerAnimationEvents::PlayPlopOutFx() {
    engine::AudioNodes::PlayOnMainCamera(plopOutFx);
}

void PlayerAnimationEvents::PrintFloat(float theValue) {
    // The plain {} prints the shortest text that reads back as the same float, so 0.5 logs as 0.5.
    engine::Log::Info(fmt::format("PrintFloat is called with a value of {}", theValue));
}

}  // namespace Brambury
