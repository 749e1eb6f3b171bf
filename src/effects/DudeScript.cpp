#include "effects/DudeScript.h"

#include "engine/anim/Animator.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void DudeScript::Register() {
    engine::ComponentRegistry::Register<DudeScript>("DudeScript");
}

void DudeScript::Awake() {
    animator = GetComponent<engine::Animator>();
}

void DudeScript::OnEnable() {
    idle_ = StartCoroutine(Idle());
}

void DudeScript::OnDisable() {
    // Disabling only the component would leave the routine running beside the next one.
    StopCoroutine(idle_);
}

engine::Routine DudeScript::Idle() {
    for (;;) {
        co_await engine::WaitForSeconds(kPeriod);
        if (animator) animator->SetBool("up", !animator->GetBool("up"));
    }
}

}  // namespace Brambury
