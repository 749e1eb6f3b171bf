/*
 * Ties one play of the effect to an animator state through a handle: entering replaces the play,
 * leaving stops it and clears the handle.
 */
#include "audio/PlayFX.h"

#include "engine/anim/StateBehaviourRegistry.h"

namespace Brambury {

void PlayFX::Register() {
    engine::StateBehaviourRegistry::Register<PlayFX>("PlayFX").Field("fx", &PlayFX::fx);
}

void PlayFX::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    engine::AudioNodes::Stop(playing_);
    playing_ = PlayOnCamera();
}

void PlayFX::OnStateExit(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    engine::AudioNodes::Stop(playing_);
    playing_ = {};
}

}  // namespace Brambury
