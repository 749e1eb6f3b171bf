#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "platform/reachability/ReachabilityChecker.h"

namespace engine {
class Animator;
}

namespace Brambury {

/// Pauses the game behind a "waiting for the internet" dialog for as long as the backend cannot
/// be reached.
class WaitingInternetDialog : public engine::Component {
public:
    /// The dialog's root; its animator has the bool "enabled".
    engine::Ref<engine::GameObject> dialog;

    void Start() override;
    void OnStatusChanged(platform::ReachabilityChecker::Status status);
    static void Register();

private:
    engine::Routine ShowRoutine();
    engine::Routine CloseRoutine();
    engine::Ref<platform::ReachabilityChecker> irv;
    engine::Ref<engine::Animator> animator;
};

}  // namespace Brambury
