/*
 * Turns two events into the fades of the loading screen. Start binds and subscribes the handlers;
 * showing activates the screen at once, while hiding leaves that to a coroutine that waits for the
 * fade-out. The handle of that coroutine is shared, so a later show or hide can stop it.
 */
#include "flow/LoadingScreenController.h"

#include "engine/anim/Animator.h"
#include "engine/scene/ComponentRegistry.h"
#include "flow/GameManager.h"

namespace Brambury {

void LoadingScreenController::Register() {
    engine::ComponentRegistry::Register<LoadingScreenController>("LoadingScreenController")
        .ExecutionOrder(kExecutionOrder)
        .RequiredField("loadingScreen", &LoadingScreenController::loadingScreen);
}

void LoadingScreenController::Start() {
    showLoadingScreen = Callback::Bind(this, &LoadingScreenController::Show);
    hideLoadingScreen = Callback::Bind(this, &LoadingScreenController::Close);
    EventManager::StartListening(GameManager::GameEvents::SHOW_LOADING_SCREEN, showLoadingScreen);
    EventManager::StartListening(GameManager::GameEvents::HIDE_LOADING_SCREEN, hideLoadingScreen);
}

void LoadingScreenController::Show() {
    // Left running, the old fade would switch off the screen just shown: with a show 0.4 s after a
    // hide, 0.6 s later.
    if (closing_) {
        StopCoroutine(closing_);
        closing_ = {};
    }
    if (loadingScreen) loadingScreen->SetActive(true);
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetTrigger("fade_in");
}

void LoadingScreenController::Close() {
    if (closing_) StopCoroutine(closing_);  // the later fade counts its second afresh
    closing_ = StartCoroutine(CloseRoutine());
}

engine::Routine LoadingScreenController::CloseRoutine() {
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetTrigger("fade_out");
    co_await engine::WaitForSeconds(1.0f);
    // The routine is about to end, so its handle is cleared and no later call tries to stop it.
    closing_ = {};
    if (loadingScreen) loadingScreen->SetActive(false);
}

}  // namespace Brambury
