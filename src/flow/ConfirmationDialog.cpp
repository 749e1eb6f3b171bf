/*
 * Runs a dialog through showing, closing and hidden. Both buttons call Close, which starts a
 * coroutine that plays the closing state, hides the panel after a delay and resets the listeners.
 * Show may interrupt that coroutine, so closing_ holds it while it is pending.
 */
#include "flow/ConfirmationDialog.h"

#include "engine/anim/Animator.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace Brambury {

namespace {
constexpr float kCloseSeconds = 0.25f;

engine::Animator* AnimatorOf(engine::GameObject* go) {
    return go ? go->GetComponentInChildren<engine::Animator>(true) : nullptr;
}
}  // namespace

void ConfirmationDialog::Register() {
    engine::ComponentRegistry::Register<ConfirmationDialog>("ConfirmationDialog")
        .RequiredField("btnOK", &ConfirmationDialog::btnOK)
        .Field("btnCancel", &ConfirmationDialog::btnCancel)
        .RequiredField("messageText", &ConfirmationDialog::messageText)
        .RequiredField("dialog", &ConfirmationDialog::dialog)
        .Field("message", &ConfirmationDialog::message);
}

void ConfirmationDialog::Awake() {
    BindButtons();
}

// Removes every listener, including those from AddOkListener, so an OK action lasts for one
// showing. One added during a close must come after Show, which rebinds the buttons.
void ConfirmationDialog::BindButtons() {
    for (engine::Button* button : {btnOK.get(), btnCancel.get()}) {
        if (!button) continue;
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(*this, [this] { Close(); });
    }
}

void ConfirmationDialog::AddOkListener(const engine::Object& owner,
                                       std::function<void()> listener) {
    if (btnOK) btnOK->onClick.AddListener(owner, std::move(listener));
}

void ConfirmationDialog::Show() {
    if (closing_) {
        // Shown again before the last close finished: that close must not hide this showing
        // or drop its listener; the earlier showing's listener goes, as the close would have.
        StopCoroutine(closing_);
        closing_ = {};
        BindButtons();
    }
    if (messageText) messageText->text = message;
    if (dialog) dialog->SetActive(true);
    if (auto* animator = AnimatorOf(dialog.get())) animator->SetBool("enabled", true);
    shown_ = true;
}

void ConfirmationDialog::Close() {
    // A second press during the closing delay does nothing, so just one close runs.
    if (!shown_) return;
    shown_ = false;
    closing_ = StartCoroutine(CloseRoutine());
}

engine::Routine ConfirmationDialog::CloseRoutine() {
    if (auto* animator = AnimatorOf(dialog.get())) animator->SetBool("enabled", false);
    // The panel stays active meanwhile, as hiding it at once would cut the closing animation
    // short.
    co_await engine::WaitForSecondsRealtime(kCloseSeconds);
    // Cleared on finishing, so a later Show does not try to stop a coroutine that has ended.
    closing_ = {};
    if (dialog) dialog->SetActive(false);
    BindButtons();
}

}  // namespace Brambury
