/*
 * Picks the current language and turns phrase names into texts. Awake chooses the language from
 * the stored preference or the default, and SetLanguage changes it, stores it and tells the
 * listeners. GetTranslation asks Lookup for the current language, then for English, and ends with
 * the phrase name itself. Lookup reads a table from disk the first time its file is asked for and
 * keeps it in a process-wide map that all managers share under one mutex.
 */
#include "platform/localization/LocalizationManager.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/prefs/Preferences.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace platform {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// Lookup and ReloadTables both hold the mutex while they touch byFile.
struct Tables {
    std::mutex mutex;
    std::map<std::string, Table, std::less<>> byFile;
};

Tables& AllTables() {
    static Tables tables;
    return tables;
}

std::filesystem::path TableFile(const std::string& language) {
    return engine::Engine::AssetsDir() / "localization" / (language + ".json");
}

Table ReadTable(const std::string& language) {
    Table table;
    const auto file = TableFile(language);
    nlohmann::json doc;
    std::string error;
    if (!engine::ReadJsonFile(file, "phrase table", doc, error)) {
        engine::Log::Error("no phrase table for {}: {}", language, error);
        // The empty table is kept by Lookup like a good one, so a missing or broken file is logged
        // once and not read again until ReloadTables.
        return table;
    }
    if (!doc.is_object()) {
        engine::Log::Error("{}: not a phrase table: expected an object of phrases", file.string());
        return table;
    }
    for (const auto& [phrase, text] : doc.items()) {
        if (!text.is_string()) {
            engine::Log::Error("{}: /{}: expected a text", file.string(), phrase);
            // One bad entry costs only that phrase; the rest of the table still loads.
            continue;
        }
        table.emplace(phrase, text.get<std::string>());
    }
    return table;
}

}  // namespace

void LocalizationManager::Register() {
    engine::ComponentRegistry::Register<LocalizationManager>("LocalizationManager")
        .Field("defaultLanguage", &LocalizationManager::defaultLanguage);
}

LocalizationManager* LocalizationManager::Current() {
    engine::Engine* e = engine::Engine::TryGet();
    return e ? e->scene().FindObjectOfType<LocalizationManager>() : nullptr;
}

bool LocalizationManager::IsLanguage(std::string_view name) {
    return std::find(kLanguages.begin(), kLanguages.end(), name) != kLanguages.end();
}

void LocalizationManager::Awake() {
    std::string fallback = defaultLanguage;
    if (!IsLanguage(fallback)) {
        engine::Log::Warning(
            "LocalizationManager: default language \"{}\" is not one of ours; using {}", fallback,
            kFallbackLanguage);
        fallback = std::string(kFallbackLanguage);
    }
    // Awake only sets current_; it neither writes the preference nor calls listeners. With
    // "French" stored and "German" as default, the game runs in German and "French" stays stored
    // until SetLanguage succeeds.
    const std::string stored = engine::Preferences::GetString(kPreferenceKey, "");
    if (stored.empty()) {
        current_ = fallback;
    } else if (IsLanguage(stored)) {
        current_ = stored;
    } else {
        engine::Log::Warning("LocalizationManager: stored language \"{}\" is unknown; using {}",
                             stored, fallback);
        current_ = fallback;
    }
}

bool LocalizationManager::SetLanguage(const std::string& language) {
    if (!IsLanguage(language)) {
        engine::Log::Warning("LocalizationManager: unknown language \"{}\"; staying with {}",
                             language, current_);
        return false;
    }
    // Stored before the comparison, because current_ may have come from the default with nothing
    // stored. Choosing that same language must still record the choice, though no listener needs
    // to hear of it.
    engine::Preferences::SetString(kPreferenceKey, language);
    if (language == current_) return true;
    current_ = language;
    const std::string changed = current_;  // a listener may change it again
    onLanguageChanged.Invoke(changed);
    return true;
}

std::string LocalizationManager::Lookup(const std::string& language, const std::string& phrase) {
    Tables& tables = AllTables();
    std::lock_guard lock(tables.mutex);
    // By file, so engines with other asset folders (tests) get their own tables.
    const std::string file = TableFile(language).string();
    auto it = tables.byFile.find(file);
    // The file is read with the lock held, so two threads asking at once cannot both load it.
    if (it == tables.byFile.end()) it = tables.byFile.emplace(file, ReadTable(language)).first;
    const auto found = it->second.find(phrase);
    return found == it->second.end() ? std::string() : found->second;
}

std::string LocalizationManager::GetTranslation(const std::string& phrase) {
    // An empty text counts as missing. With German current and "PLAY AGAIN" only in the English
    // table, the English text is returned and one warning logged; in neither table, the result is
    // "PLAY AGAIN".
    std::string text = Lookup(current_, phrase);
    if (!text.empty()) return text;
    const std::string english = current_ == kFallbackLanguage
                                    ? std::string()
                                    : Lookup(std::string(kFallbackLanguage), phrase);
    // One warning per language and phrase: texts ask again every time they refresh.
    if (warned_.insert(current_ + "/" + phrase).second) {
        if (!english.empty())
            engine::Log::Warning("LocalizationManager: no {} text for phrase \"{}\"; showing {}",
                                 current_, phrase, kFallbackLanguage);
        else
            engine::Log::Warning(
                "LocalizationManager: no {} text for phrase \"{}\"; showing its name", current_,
                phrase);
    }
    return english.empty() ? phrase : english;
}

void LocalizationManager::ReloadTables() {
    std::lock_guard lock(AllTables().mutex);
    AllTables().byFile.clear();
}

}  // namespace platform
