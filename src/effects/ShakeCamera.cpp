/*
 * An animator state drives the shake: on entry the main camera is looked up afresh, and its follow
 * component does the actual shaking. With no main camera or no active follower, nothing happens.
 */
#include "effects/ShakeCamera.h"

#include "engine/anim/StateBehaviourRegistry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "player/Camera2DFollow.h"

namespace Brambury {

void ShakeCamera::Register() {
    engine::StateBehaviourRegistry::Register<ShakeCamera>("ShakeCamera")
        .Field("amplitude", &ShakeCamera::amplitude)
        .Field("seconds", &ShakeCamera::seconds);
}

void ShakeCamera::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    // Only a following camera shakes: at a menu station it stands still.
    auto* follow = camera->GetComponent<Camera2DFollow>();
    // The component can be present but switched off, so finding it is not enough.
    if (follow && follow->isActiveAndEnabled()) follow->Shake(amplitude, seconds);
}

}  // namespace Brambury
