#include "flow/PauseMenu.h"

#include "engine/anim/AnimationEvents.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "player/PlayerControllerPerspective.h"

namespace Brambury {

void PauseMenu::Register() {
    engine::ComponentRegistry::Register<PauseMenu>("PauseMenu")
        .RequiredField("playerController", &PauseMenu::playerController);
    engine::AnimationEvents::Register<PauseMenu>("Pause", &PauseMenu::Pause);
}

void PauseMenu::Pause() {
    // Only exactly 1 counts as running: a slowed game resumes at full speed.
    const bool running = engine::Time::timeScale == 1;
    engine::Time::timeScale = running ? 0 : 1;
    if (playerController) playerController->inputEnabled = !running;
}

}  // namespace Brambury
