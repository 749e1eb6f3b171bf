#pragma once

#include "engine/anim/StateMachineBehaviour.h"

namespace Brambury {

/// Shakes the follow camera when its animator state is entered (the cat's death).
class ShakeCamera : public engine::StateMachineBehaviour {
public:
    /// Largest offset, world units.
    float amplitude = 0.15f;
    /// How long the shake takes to die away, seconds of real time.
    float seconds = 0.35f;

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                      int layer) override;
    static void Register();
};

}  // namespace Brambury
