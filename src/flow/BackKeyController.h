#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

class GameManager;
class PauseMenuController;

/// The Escape key, a phone's back button and the loss of focus (the window, or the app going
/// to the background).
///  - Focus loss acts only as a tap on the pause button would: not while the button is hidden,
///    takes no taps (the main menu, a dialog that locks it), or something covers it.
///  - Escape and back step back from what is open, the first that applies: a confirmation is
///    cancelled, the pause menu resumes the game, the settings are left through
///    SettingsBackButton (so the preferences are stored), the leaderboard through CloseRanking;
///    otherwise they too act as a tap on the pause button.
class BackKeyController : public engine::Component {
public:
    engine::Ref<GameManager> gameManager;
    /// The pause menu's panel (inactive while closed); its confirmation dialog is the one
    /// Escape cancels.
    engine::Ref<PauseMenuController> pauseMenu;

    /// What Escape and back do (see the class comment).
    void Back();
    /// Taps the pause button if a tap would reach it now; true when it did.
    bool PressPauseButton();

    void Update() override;
    static void Register();
};

}  // namespace Brambury
