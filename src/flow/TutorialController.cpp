#include "flow/TutorialController.h"

#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"

namespace Brambury {

namespace {
// A drag at least this long (world units) is the player doing something.
constexpr float kDragLength = 0.1f;
constexpr float kHintSeconds = 2.0f;
// Where the finger stands relative to the cat.
constexpr engine::Vec3 kHintOffset{-0.5f, -1, 0};
}  // namespace

void TutorialController::Register() {
    engine::ComponentRegistry::Register<TutorialController>("TutorialController")
        .RequiredField("playerStats", &TutorialController::playerStats)
        .RequiredField("playerControllerPerspective", &TutorialController::playerControllerPerspective)
        .RequiredField("finger", &TutorialController::finger);
}

void TutorialController::Start() {
    if (finger) finger->SetActive(false);
}

bool TutorialController::PlayerIsIdle() const {
    return playerStats && playerControllerPerspective &&
           playerControllerPerspective->inputEnabled && playerStats->canJump &&
           playerControllerPerspective->force.magnitude() < kDragLength;
}

void TutorialController::Update() {
    if (!PlayerIsIdle()) {
        timeCounter = 0;
        return;
    }
    timeCounter += engine::Time::deltaTime;
    // Not reset here: every idle frame starts another hint until one of them resets it.
    if (timeCounter > TIME_LIMIT) StartCoroutine(ShowHint());
}

engine::Routine TutorialController::ShowHint() {
    if (playerStats) transform().setPosition(playerStats->transform().position() + kHintOffset);
    co_await engine::EndOfFrame();
    if (finger) finger->SetActive(true);
    co_await engine::WaitForSeconds(kHintSeconds);
    if (finger) finger->SetActive(false);
    timeCounter = 0;
}

}  // namespace Brambury
