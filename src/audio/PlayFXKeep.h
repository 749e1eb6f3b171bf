#pragma once

#include "audio/MainCameraFx.h"

namespace Brambury {

/// An effect started when its animator state is entered and left to run to its end.
class PlayFXKeep : public MainCameraFx {
public:
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                      int layer) override;
    static void Register();
};

}  // namespace Brambury
