/*
 * Starts the effect on state entry and drops the handle, so entering again can overlap an earlier
 * play.
 */
#include "audio/PlayFXKeep.h"

#include "engine/anim/StateBehaviourRegistry.h"

namespace Brambury {

void PlayFXKeep::Register() {
    engine::StateBehaviourRegistry::Register<PlayFXKeep>("PlayFXKeep").Field("fx", &PlayFXKeep::fx);
}

void PlayFXKeep::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    PlayOnCamera();
}

}  // namespace Brambury
