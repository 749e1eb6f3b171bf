#pragma once

#include <functional>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace Brambury {

/// A dialog with a message, OK and maybe Cancel. Its panel animates in and out through the
/// bool "enabled" of its animator, in real time, so it works while the game is paused. A caller
/// may add one listener to OK for one showing: closing rebinds the buttons, which drops it.
class ConfirmationDialog : public engine::Component {
public:
    engine::Ref<engine::Button> btnOK;
    /// May be absent.
    engine::Ref<engine::Button> btnCancel;
    engine::Ref<engine::Text> messageText;
    /// The panel; its animator has the bool "enabled".
    engine::Ref<engine::GameObject> dialog;
    /// Text to show; callers set it before Show().
    std::string message;

    void Awake() override;
    void Show();
    /// What OK and Cancel do first: animate out, then hide and rebind.
    void Close();
    /// Adds a listener of `owner` to OK for this showing only (it runs after the dialog's own
    /// close).
    void AddOkListener(const engine::Object& owner, std::function<void()> listener);
    bool isShown() const { return shown_; }

    static void Register();

private:
    void BindButtons();
    engine::Routine CloseRoutine();
    bool shown_ = false;
    /// The close under way, if any.
    engine::RoutineHandle closing_;
};

}  // namespace Brambury
