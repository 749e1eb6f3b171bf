/*
 * Keeps the text of an object in step with the current language. Awake subscribes to the manager's
 * language change, and both that event and OnEnable lead to Refresh, which asks for the
 * translation and writes it into the object's Text or TextMesh.
 */
#include "platform/localization/LocalizedText.h"

#include "engine/core/Log.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "platform/localization/LocalizationManager.h"

namespace platform {

void LocalizedText::Register() {
    engine::ComponentRegistry::Register<LocalizedText>("LocalizedText")
        .Field("phrase", &LocalizedText::phrase)
        .Field("localization", &LocalizedText::localization);
}

LocalizationManager* LocalizedText::Manager() {
    if (!localization) localization = LocalizationManager::Current();
    return localization.get();
}

void LocalizedText::Awake() {
    // Every created component of a loaded scene exists by now, the manager included.
    if (LocalizationManager* manager = Manager()) {
        manager->onLanguageChanged.AddListener(*this, [this](const std::string&) { Refresh(); });
        listening_ = true;
    }
}

void LocalizedText::OnEnable() {
    // The flag is still false when Awake found no manager, so each enable tries again. Once set,
    // it prevents a second subscription.
    if (!listening_) Awake();
    Refresh();
}

void LocalizedText::Refresh() {
    LocalizationManager* manager = Manager();
    if (!manager) {
        engine::Log::Warning("LocalizedText on {}: no LocalizationManager in the scene", name());
        return;
    }
    const std::string text = manager->GetTranslation(phrase);
    // A Text wins when the object has both kinds; the TextMesh is then left unchanged.
    if (auto* label = GetComponent<engine::Text>()) {
        label->text = text;
    } else if (auto* mesh = GetComponent<engine::TextMesh>()) {
        mesh->text = text;
    } else {
        engine::Log::Warning("LocalizedText on {}: no Text or TextMesh to write \"{}\" into",
                             name(), phrase);
    }
}

}  // namespace platform
