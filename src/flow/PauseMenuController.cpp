/*
 * Runs the pause panel from its activation, which stops time, to a short closing coroutine.
 * Resume, restart and settings all end in StartClosing, whose argument decides whether time runs
 * again; Home goes through the confirmation dialog to a scene reload instead. The flag closing_
 * links them: it is set when the closing starts and cleared at the next activation, and in between
 * those four operations do nothing.
 */
#include "flow/PauseMenuController.h"

#include "engine/anim/AnimationEvents.h"
#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "flow/ConfirmationDialog.h"
#include "flow/GameManager.h"
#include "platform/localization/LocalizationManager.h"
#include "player/Camera2DFollow.h"

namespace Brambury {

namespace {
constexpr float kCloseSeconds = 0.25f;
}

void PauseMenuController::Register() {
    engine::ComponentRegistry::Register<PauseMenuController>("PauseMenuController")
        .RequiredField("gameManager", &PauseMenuController::gameManager)
        .RequiredField("confirmationDialog", &PauseMenuController::confirmationDialog)
        .Field("restartButton", &PauseMenuController::restartButton);
    engine::AnimationEvents::Register<PauseMenuController>("ResumeGame",
                                                           &PauseMenuController::ResumeGame);
    engine::AnimationEvents::Register<PauseMenuController>("RestartGame",
                                                           &PauseMenuController::RestartGame);
    engine::AnimationEvents::Register<PauseMenuController>("Home", &PauseMenuController::Home);
    engine::AnimationEvents::Register<PauseMenuController>("ReloadScene",
                                                           &PauseMenuController::ReloadScene);
    engine::AnimationEvents::Register<PauseMenuController>("Settings",
                                                           &PauseMenuController::Settings);
}

engine::Animator* PauseMenuController::PanelAnimator() const {
    return gameObject().GetComponentInChildren<engine::Animator>(true);
}

void PauseMenuController::OnEnable() {
    // Close leaves the flag set when it hides the panel. Without this reset a reopened menu would
    // ignore its buttons.
    closing_ = false;
    engine::Time::timeScale = 0;
    if (auto* animator = PanelAnimator()) animator->SetBool("enabled", true);
    // The same limit as in RestartGame: one life disables the button, two enable it. It is read
    // once per opening.
    if (restartButton && gameManager) restartButton->setInteractable(gameManager->GetLives() > 1);
}

bool PauseMenuController::isOpen() const {
    return gameObject().activeInHierarchy() && !closing_;
}

void PauseMenuController::ResumeGame() {
    StartClosing(true);
}

void PauseMenuController::RestartGame() {
    // The lives are checked again because the button is optional and this operation can also be
    // reached as an animation event.
    if (closing_ || !gameManager || gameManager->GetLives() <= 1) return;
    gameManager->RestartGame();
    StartClosing(true);
}

void PauseMenuController::Home() {
    if (closing_ || !confirmationDialog) return;
    auto* localization = platform::LocalizationManager::Current();
    // Without a localization manager the key itself serves as the message.
    confirmationDialog->message =
        localization ? localization->GetTranslation("LOSE PROGRESS") : "LOSE PROGRESS";
    confirmationDialog->Show();
    confirmationDialog->AddOkListener(*this, [this] { ReloadScene(); });
}

void PauseMenuController::ReloadScene() {
    if (gameManager) gameManager->ReloadScene();
}

void PauseMenuController::Settings() {
    if (closing_ || !gameManager) return;
    // The follow camera is switched off before SettingsButton starts its camera move, as the two
    // would otherwise both steer the camera. SettingsBackButton switches it on again.
    if (engine::Camera* camera = engine::Camera::main())
        if (auto* follow = camera->GetComponent<Camera2DFollow>()) follow->setEnabled(false);
    if (gameManager->hud) gameManager->hud->SetActive(false);
    gameManager->SettingsButton(true);
    StartClosing(false);
}

// Starts the one closing routine; a panel that is not active in the scene is left alone.
void PauseMenuController::StartClosing(bool resume) {
    // A second press while it closes would close it twice.
    if (closing_ || !gameObject().activeInHierarchy()) return;
    closing_ = true;
    StartCoroutine(Close(resume));
}

engine::Routine PauseMenuController::Close(bool resume) {
    if (auto* animator = PanelAnimator()) animator->SetBool("enabled", false);
    co_await engine::WaitForSecondsRealtime(kCloseSeconds);
    if (resume) engine::Time::timeScale = 1;
    gameObject().SetActive(false);
}

}  // namespace Brambury
