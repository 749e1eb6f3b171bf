#pragma once
// The game's languages and the translation of its named phrases. Phrase tables are one JSON file
// per language in assets/localization/ (<Language>.json: phrase name -> text), loaded once per
// process. The current language is kept in the stored preferences under kPreferenceKey; a
// change is told to every listener so texts on screen can refresh.
//
// Translation falls back to English, then to the phrase's own name, and a missing phrase is
// written to the log as a warning once per language and phrase (not every frame a text asks).

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/OwnedCall.h"

namespace platform {

class LocalizationManager : public engine::Component {
public:
    /// The languages the game is translated into, in the order of the settings screen's flags.
    static constexpr std::array<std::string_view, 4> kLanguages = {"Portuguese", "English",
                                                                   "German", "Spanish"};
    /// The language every phrase exists in; the first fallback.
    static constexpr std::string_view kFallbackLanguage = "English";
    /// The preferences key of the current language (a string, one of kLanguages).
    static constexpr const char* kPreferenceKey = "LocalizationManager.CurrentLanguage";

    static void Register();

    /// The language used when nothing (or something unknown) is stored; scene-set, "English"
    /// unless changed.
    std::string defaultLanguage = std::string(kFallbackLanguage);

    /// The first active LocalizationManager of the running scene; null when there is none.
    static LocalizationManager* Current();

    /// True for the four names of kLanguages (exact, case-sensitive).
    static bool IsLanguage(std::string_view name);

    /// The current language, one of kLanguages.
    const std::string& currentLanguage() const { return current_; }
    /// Switches to `language`, stores it under kPreferenceKey (in memory; Preferences::Save
    /// writes it out) and tells the listeners. An unknown name is refused with a warning and
    /// nothing changes. Setting the current language again stores it but tells nobody.
    bool SetLanguage(const std::string& language);

    /// The text of `phrase` in the current language; else in English; else the phrase's name.
    std::string GetTranslation(const std::string& phrase);
    /// The text of `phrase` in `language` alone; empty when that table lacks it.
    static std::string Lookup(const std::string& language, const std::string& phrase);

    /// Called with the new language after each change, each until its owner is gone.
    engine::OwnedCalls<const std::string&> onLanguageChanged;

    /// Forgets the loaded phrase tables (they are read again on next use).
    static void ReloadTables();

    void Awake() override;

private:
    std::string current_ = std::string(kFallbackLanguage);
    std::unordered_set<std::string> warned_;  // "language/phrase" already reported
};

}  // namespace platform
