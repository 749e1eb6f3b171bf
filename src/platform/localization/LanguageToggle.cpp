/*
 * Turns a toggle going on into a change of the game's language. Awake checks the scene-set name
 * and hooks Switched to the Toggle on the same object; Switched then finds the manager and hands
 * it the name.
 */
#include "platform/localization/LanguageToggle.h"

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Toggle.h"
#include "platform/localization/LocalizationManager.h"

namespace platform {

void LanguageToggle::Register() {
    engine::ComponentRegistry::Register<LanguageToggle>("LanguageToggle")
        .Field("language", &LanguageToggle::language)
        .Field("localization", &LanguageToggle::localization);
}

void LanguageToggle::Awake() {
    // Only a warning: the listener is still attached, and SetLanguage refuses the unknown name on
    // each switch.
    if (!LocalizationManager::IsLanguage(language))
        engine::Log::Warning("LanguageToggle on {}: \"{}\" is not one of the game's languages",
                             name(), language);
    auto* toggle = GetComponent<engine::Toggle>();
    if (!toggle) {
        engine::Log::Warning("LanguageToggle on {}: no Toggle on the object", name());
        return;
    }
    toggle->onValueChanged.AddListener(*this, [this](bool on) { Switched(on); });
}

void LanguageToggle::Switched(bool on) {
    if (!on) return;
    // Looked up at the first switch rather than in Awake, then kept for later ones.
    if (!localization) localization = LocalizationManager::Current();
    if (LocalizationManager* manager = localization.get()) {
        manager->SetLanguage(language);
    } else {
        engine::Log::Warning("LanguageToggle on {}: no LocalizationManager in the scene", name());
    }
}

}  // namespace platform
