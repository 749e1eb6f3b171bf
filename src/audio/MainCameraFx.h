#pragma once

#include "engine/anim/StateMachineBehaviour.h"
#include "engine/audio/AudioNode.h"
#include "engine/audio/AudioNodes.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"

namespace Brambury {

/// What the animator-state sound triggers share: an effect, played on the object tagged
/// "MainCamera".
class MainCameraFx : public engine::StateMachineBehaviour {
public:
    /// The effect's audio node.
    engine::AudioNode fx;
    /// The object tagged "MainCamera", looked up when first needed and again once it is gone.
    engine::Ref<engine::GameObject> camera;

protected:
    /// The camera's object; null (and a warning) when the scene has none.
    engine::GameObject* Camera();
    /// Plays `fx` on the camera's object; an empty handle when there is nothing to play it on.
    engine::AudioNodeHandle PlayOnCamera(std::function<void()> onComplete = {});
};

}  // namespace Brambury
