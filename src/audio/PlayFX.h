#pragma once

#include "audio/MainCameraFx.h"

namespace Brambury {

/// An effect that lasts as long as its animator state: played when the state is entered,
/// stopped (no fade) when it is left.
class PlayFX : public MainCameraFx {
public:
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                      int layer) override;
    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                     int layer) override;
    static void Register();

private:
    // Only the play this state started is stopped: the same node may sound elsewhere.
    engine::AudioNodeHandle playing_;
};

}  // namespace Brambury
