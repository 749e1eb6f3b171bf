#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Animator;
class Button;
}  // namespace engine

namespace Brambury {

class ConfirmationDialog;
class GameManager;

/// The pause menu of a running game, on its panel: activating the panel pauses the game (time
/// scale 0) and animates it in through the bool "enabled" of the first animator on the panel
/// or below it. Its waits count real time, so it closes while the game is paused.
class PauseMenuController : public engine::Component {
public:
    engine::Ref<GameManager> gameManager;
    /// Asks before Home throws the run away.
    engine::Ref<ConfirmationDialog> confirmationDialog;
    /// The restart button, shown disabled while a restart would do nothing; may be absent.
    engine::Ref<engine::Button> restartButton;

    /// Closes the menu; the game runs again (time scale 1) once it is gone.
    void ResumeGame();
    /// With more than one life: the run restarts from the spawn point (two lives) and the menu
    /// closes. With one life or fewer it does nothing.
    void RestartGame();
    /// Asks whether to lose the run's progress; OK reloads the scene, Cancel leaves the game
    /// paused.
    void Home();
    void ReloadScene();
    /// The settings screen over the paused run: the menu closes with the time scale left at 0;
    /// leaving the settings resumes the run.
    void Settings();
    /// Open and not closing.
    bool isOpen() const;

    void OnEnable() override;
    static void Register();

private:
    engine::Animator* PanelAnimator() const;
    /// "enabled" false, 0.25 s of real time, then the panel goes (and the game runs again when
    /// `resume`).
    engine::Routine Close(bool resume);
    void StartClosing(bool resume);
    bool closing_ = false;
};

}  // namespace Brambury
