#include "flow/ConfirmationDialog.h"

#include "engine/anim/Animator.h"
#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

namespace {
constexpr float kCloseSeconds = 0.25f;

engine::Animator* AnimatorOf(engine::GameObject* go) {
    return go ? go->GetComponentInChildren<engine::Animator>(true) : nullptr;
}
}  // namespace

void ConfirmationDialog::Register() {
    engine::ComponentRegistry::Register<ConfirmationDialog>("ConfirmationDialog")
        .Field("dialog", &ConfirmationDialog::dialog)
        .Field("message", &ConfirmationDialog::message);
}

void ConfirmationDialog::Show() {
    if (!dialog) return;
    dialog->SetActive(true);
    if (auto* animator = AnimatorOf(dialog.get())) animator->SetBool("enabled", true);
    shown_ = true;
}

void ConfirmationDialog::Close() {
    if (!shown_) return;
    shown_ = false;
    StartCoroutine(CloseRoutine());
}

engine::Routine ConfirmationDialog::CloseRoutine() {
    if (auto* animator = AnimatorOf(dialog.get())) animator->SetBool("enabled", false);
    co_await engine::WaitForSecondsRealtime(kCloseSeconds);
    if (dialog) dialog->SetActive(false);
}

}  // namespace Brambury
