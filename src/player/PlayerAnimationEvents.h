#pragma once

#include "engine/audio/AudioNode.h"
#include "engine/scene/Component.h"

namespace Brambury {

/// Hooks the cat's animation clips call: two sounds and a debug print. Sits on the object
/// whose animator plays those clips.
class PlayerAnimationEvents : public engine::Component {
public:
    /// Sound nodes played on the main camera. Scene-set; empty plays nothing.
    engine::AudioNode plopInFx, plopOutFx;

    /// Animation event "PlayPlopInFx".
    void PlayPlopInFx();
    /// Animation event "PlayPlopOutFx".
    void PlayPlopOutFx();
    /// Animation event "PrintFloat": logs the event's float argument.
    void PrintFloat(float theValue);
    /// Registers the type, its fields and its animation events.
    static void Register();
};

}  // namespace Brambury
