#pragma once
// Binds a flag toggle of the settings screen to a language: switching the toggle on on its
// object switches the game to that language (and stores it). Interface listeners are wired in
// code, so each flag carries one of these:
//
//   { "name": "Toggle_DE", "components": [ { "type": "Toggle" },
//                                          { "type": "LanguageToggle", "language": "German" } ] }

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Toggle;
}

namespace platform {

class LocalizationManager;

class LanguageToggle : public engine::Component {
public:
    static void Register();

    /// One of LocalizationManager::kLanguages; scene-set.
    std::string language;
    /// The manager to switch; scene-set, or the scene's first LocalizationManager when empty.
    engine::Ref<LocalizationManager> localization;

    void Awake() override;

private:
    void Switched(bool on);
};

}  // namespace platform
