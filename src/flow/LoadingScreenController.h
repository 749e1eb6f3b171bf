#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "flow/EventManager.h"

namespace Brambury {

/// Shows the loading screen on "SHOW_LOADING_SCREEN" and fades it out on "HIDE_LOADING_SCREEN".
/// Its type runs before the run controller, so it listens before the first raise. A show during
/// the fade-out cancels it: a retry right after a failure keeps its loading screen.
class LoadingScreenController : public engine::Component {
public:
    static constexpr int kExecutionOrder = -100;
    engine::Ref<engine::GameObject> loadingScreen;

    void Start() override;
    void Show();
    void Close();
    static void Register();

private:
    engine::Routine CloseRoutine();
    /// The fade-out under way, if any.
    engine::RoutineHandle closing_;
    Callback showLoadingScreen;
    Callback hideLoadingScreen;
};

}  // namespace Brambury
