#pragma once
// Shows a named phrase in the current language on the text of its object (a canvas Text, or a
// world-space TextMesh) and rewrites it when the language changes:
//
//   { "type": "Text", "fontSize": 40 }, { "type": "LocalizedText", "phrase": "PLAY AGAIN" }
//
// It writes the text when it is enabled and on every language change; code that sets the same
// text itself should not carry one of these.

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace platform {

class LocalizationManager;

class LocalizedText : public engine::Component {
public:
    static void Register();

    /// The phrase name in the tables (assets/localization).
    std::string phrase;
    /// The manager to ask; scene-set, or the scene's first LocalizationManager when empty.
    engine::Ref<LocalizationManager> localization;

    /// Writes the phrase's translation into the object's text now.
    void Refresh();

    void Awake() override;
    void OnEnable() override;

private:
    LocalizationManager* Manager();
    bool listening_ = false;
};

}  // namespace platform
