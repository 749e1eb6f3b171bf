#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

/// A dialog with a message and OK (and maybe Cancel). Its panel animates in and out through
/// the bool "enabled" of its animator, in real time, so it works while the game is paused.
class ConfirmationDialog : public engine::Component {
public:
    /// The panel; its animator has the bool "enabled".
    engine::Ref<engine::GameObject> dialog;
    /// Text to show; callers set it before Show().
    std::string message;

    void Show();
    /// Called on each close (tests and the sign-in's retry hang on it).
    void Close();
    bool isShown() const { return shown_; }

    static void Register();

private:
    engine::Routine CloseRoutine();
    bool shown_ = false;
};

}  // namespace Brambury
