/*
 * Ties the time scale and a dialog to the reachability checker's status. Start finds the checker,
 * subscribes and only then forces a check, so that check's result reaches the listener too.
 * PendingVerification and Verified close the dialog; the other statuses freeze time and open it.
 */
#include "online/WaitingInternetDialog.h"

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

using Status = platform::ReachabilityChecker::Status;

void WaitingInternetDialog::Register() {
    engine::ComponentRegistry::Register<WaitingInternetDialog>("WaitingInternetDialog")
        .RequiredField("dialog", &WaitingInternetDialog::dialog);
}

void WaitingInternetDialog::Start() {
    irv = platform::ReachabilityChecker::FindInScene();
    if (!irv) return;
    if (dialog) animator = dialog->GetComponentInChildren<engine::Animator>(true);
    irv->AddStatusChangedListener(*this, [this](Status s) { OnStatusChanged(s); });
    irv->ForceReverification();
}

void WaitingInternetDialog::OnStatusChanged(Status status) {
    platform::ReachabilityChecker::LogStatusChange(status);
    if (status == Status::PendingVerification || status == Status::Verified) {
        StartCoroutine(CloseRoutine());
    } else {
        StartCoroutine(ShowRoutine());
    }
}

engine::Routine WaitingInternetDialog::ShowRoutine() {
    engine::Time::timeScale = 0;
    if (dialog) dialog->SetActive(true);
    // The dialog is active for a frame before the bool is set, so the animator is already running
    // when it changes.
    co_await engine::NextFrame();
    if (animator) animator->SetBool("enabled", true);
}

engine::Routine WaitingInternetDialog::CloseRoutine() {
    if (animator) animator->SetBool("enabled", false);
    engine::Time::timeScale = 1;
    // The dialog stays active for one real second after the bool drops, while the game already
    // runs again.
    co_await engine::WaitForSecondsRealtime(1.0f);
    if (dialog) dialog->SetActive(false);
}

}  // namespace Brambury
