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
    if (!LocalizationManager::IsLanguage(language))
        engine::Log::Warning("LanguageToggle on {}: \"{}\" is not one of the game's languages",
                             name(), language);
    toggle_ = GetComponent<engine::Toggle>();
    if (!toggle_) {
        engine::Log::Warning("LanguageToggle on {}: no Toggle on the object", name());
        return;
    }
    engine::Ref<LanguageToggle> self = this;
    listener_ = toggle_->onValueChanged.AddListener([self](bool on) {
        if (self) self->Switched(on);
    });
}

void LanguageToggle::OnDestroy() {
    if (engine::Toggle* toggle = toggle_.get()) toggle->onValueChanged.RemoveListener(listener_);
}

void LanguageToggle::Switched(bool on) {
    if (!on) return;
    if (!localization) localization = LocalizationManager::Current();
    if (LocalizationManager* manager = localization.get()) {
        manager->SetLanguage(language);
    } else {
        engine::Log::Warning("LanguageToggle on {}: no LocalizationManager in the scene", name());
    }
}

}  // namespace platform
