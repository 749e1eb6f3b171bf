/*
 * Fires the effect once as the state's time crosses a mark. Entry and update both feed the same
 * check.
 */
#include "audio/PlayFXAtTime.h"

#include "engine/anim/Animator.h"
#include "engine/anim/StateBehaviourRegistry.h"

namespace Brambury {

void PlayFXAtTime::Register() {
    engine::StateBehaviourRegistry::Register<PlayFXAtTime>("PlayFXAtTime")
        .Field("fx", &PlayFXAtTime::fx)
        .Field("normalizedTime", &PlayFXAtTime::normalizedTime);
}

void PlayFXAtTime::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo& state, int) {
    played_ = false;
    Reach(state.normalizedTime);
}

void PlayFXAtTime::OnStateUpdate(engine::Animator&, const engine::AnimatorStateInfo& state, int) {
    Reach(state.normalizedTime);
}

void PlayFXAtTime::Reach(float time) {
    // Falling below the mark arms the effect again: with a mark of 0.5, times 0.2, 0.6, 0.9, 0.4,
    // 0.5 play it at 0.6 and at the last 0.5.
    if (time < normalizedTime) {
        played_ = false;
        return;
    }
    if (played_) return;
    played_ = true;
    PlayOnCamera();
}

}  // namespace Brambury
