#pragma once

#include "audio/MainCameraFx.h"

namespace Brambury {

/// An effect for a moment of a state's clip rather than its start, also when the clip is
/// scrubbed (the crouch follows the pull at speed 0): played, and left to run, when the state's
/// normalised time reaches `normalizedTime`. It plays again only after the state was entered
/// anew or its time went back below the mark.
class PlayFXAtTime : public MainCameraFx {
public:
    /// The mark, in passes of the state's clip (0.5: halfway through the first).
    float normalizedTime = 0;

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                      int layer) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                       int layer) override;
    static void Register();

private:
    void Reach(float time);
    bool played_ = false;
};

}  // namespace Brambury
