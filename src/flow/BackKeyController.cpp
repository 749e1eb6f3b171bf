/*
 * Turns the back keys and loss of focus into the action a player could take on screen. Update
 * sends keys to Back, which handles the first open thing it finds, so one press steps back once;
 * with nothing open it falls to PressPauseButton. Loss of focus goes directly there and leaves
 * open menus alone.
 */
#include "flow/BackKeyController.h"

#include "engine/anim/AnimationEvents.h"
#include "engine/input/Input.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "flow/ConfirmationDialog.h"
#include "flow/GameManager.h"
#include "flow/PauseMenuController.h"
#include "online/RankingController.h"

namespace Brambury {

namespace {
// Counts root itself as within, and a null object as outside.
bool IsWithin(const engine::GameObject* object, const engine::GameObject& root) {
    for (; object; object = object->parent())
        if (object == &root) return true;
    return false;
}
}  // namespace

void BackKeyController::Register() {
    engine::ComponentRegistry::Register<BackKeyController>("BackKeyController")
        .RequiredField("gameManager", &BackKeyController::gameManager)
        .RequiredField("pauseMenu", &BackKeyController::pauseMenu);
    engine::AnimationEvents::Register<BackKeyController>("Back", &BackKeyController::Back);
}

void BackKeyController::Update() {
    using engine::Input;
    using engine::KeyCode;
    // When a key press and loss of focus arrive in the same frame, just the key is handled;
    // otherwise one frame could both close a menu and press pause.
    if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::Back)) {
        Back();
    } else if (Input::focusLost()) {
        PressPauseButton();
    }
}

void BackKeyController::Back() {
    ConfirmationDialog* dialog = pauseMenu ? pauseMenu->confirmationDialog.get() : nullptr;
    // A dialog without a Cancel button is not closed here; the checks go on to the pause menu and
    // the rest.
    if (dialog && dialog->isShown() && dialog->btnCancel) {
        dialog->Close();  // what Cancel does
    } else if (pauseMenu && pauseMenu->isOpen()) {
        pauseMenu->ResumeGame();
    } else if (gameManager && gameManager->settingsOpen()) {
        gameManager->SettingsBackButton();
    } else if (RankingController* ranking =
                   gameManager ? gameManager->rankingController.get() : nullptr;
               ranking && ranking->isOpen()) {
        ranking->CloseRanking();
    } else {
        PressPauseButton();
    }
}

bool BackKeyController::PressPauseButton() {
    engine::Image* image = gameManager ? gameManager->btnPause.get() : nullptr;
    engine::Button* button = image ? image->GetComponent<engine::Button>() : nullptr;
    if (!button || !button->IsInteractable() || !image->raycastTarget) return false;
    const engine::Canvas* canvas = image->canvas();
    engine::Vec2 centre;
    // `centre` is filled by CanvasToScreen and is used only after that call succeeds.
    if (!canvas || !canvas->isActiveAndEnabled() ||
        !canvas->CanvasToScreen(image->placement().rect.center(), centre))
        return false;
    // A tap lands on whatever is topmost there: a dialog over the button takes it.
    const auto hits = engine::EventSystem::RaycastAll(centre);
    // The front hit may be a child of the button, such as a label, so its ancestors are searched
    // too. No hit at all means a tap would not reach the button.
    if (hits.empty() || !IsWithin(&hits.front().graphic->gameObject(), button->gameObject()))
        return false;
    button->onClick.Invoke();
    return true;
}

}  // namespace Brambury
