/*
 * Tests how LocalizationManager picks a language, looks up phrases, remembers the choice and tells
 * listeners about it. The fixture opens preferences in a temporary folder before the test body
 * runs, since a manager takes its starting language from them. A test then builds a headless
 * engine, adds the manager or loads a scene holding one, and checks the texts returned and the
 * warnings left in the log ring. Fixture tables serve the fallback cases, while the last test
 * reads the game's own.
 */
#include "platform/localization/LocalizationManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/prefs/Preferences.h"
#include "engine/testing/TestHarness.h"
#include "support/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using engine::Log;
using engine::LogLevel;
using engine::Preferences;
using engine::testing::TestHarness;

// Beside this file: the suite's shared data folder does not exist.
const fs::path kFixtures = fs::path(__FILE__).parent_path() / "data";

// Makes the fixture folder the asset root, so the manager reads its tables from data/localization,
// where some phrases exist in one language only.
engine::EngineConfig FixtureAssets() {
    engine::EngineConfig config;
    config.assetsDir = kFixtures;
    return config;
}

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalizationManager::Register();
        Preferences::Open(dir_ / Preferences::kFileName);
    }
    // Runs before the fixture's members are destroyed, so the preferences are closed while the
    // folder in dir_ still exists.
    void TearDown() override { Preferences::Close(); }
    static LocalizationManager& MakeManager(TestHarness& h) {
        return h.Create("Localization").AddComponent<LocalizationManager>();
    }
    // The quotes are part of the search text, so a phrase is not counted inside a longer one:
    // "GERMAN" in quotes does not match a message about "ONLY GERMAN".
    static size_t Warnings(const std::string& phrase) {
        return Log::CountInRing(LogLevel::Warning, "\"" + phrase + "\"");
    }
    testing_support::TempFolder dir_;
};

TEST_F(LocalizationTest, MissingTranslationFallsBackToEnglishThenToTheName) {
    TestHarness h(FixtureAssets());
    LocalizationManager& l10n = MakeManager(h);
    ASSERT_TRUE(l10n.SetLanguage("German"));
    struct Case {
        const char* phrase;
        const char* text;
        // Total after all three asks, not per ask.
        size_t warnings;
    };
    // Falling back counts as a miss even when it finds a text: ONLY ENGLISH gives a readable
    // sentence yet expects 1 warning, the same as NOWHERE, which ends as its own name.
    for (const Case& c :
         {Case{"BOTH", "Beides, auf Deutsch", 0}, Case{"ONLY GERMAN", "Nur auf Deutsch", 0},
          Case{"ONLY ENGLISH", "Only in English", 1}, Case{"NOWHERE", "NOWHERE", 1}}) {
        for (int ask = 0; ask < 3; ++ask)
            EXPECT_EQ(l10n.GetTranslation(c.phrase), c.text) << c.phrase;
        EXPECT_EQ(Warnings(c.phrase), c.warnings)
            << c.phrase << ": one warning, however often asked";
    }
    // With English current there is no further table to fall back to, so the phrase that German
    // had comes back as its name, and its warning count goes from 0 to 1.
    ASSERT_TRUE(l10n.SetLanguage("English"));
    EXPECT_EQ(l10n.GetTranslation("ONLY GERMAN"), "ONLY GERMAN");
    EXPECT_EQ(Warnings("ONLY GERMAN"), 1u);
}

// A table that cannot be read (bad syntax, or a number no double holds) leaves every phrase
// its own name, with a warning, instead of ending the game.
TEST_F(LocalizationTest, UnreadableTableFallsBackToTheNames) {
    for (const char* table : {"{\"BOTH\": ", "{\"BOTH\": 3.8e4700564}"}) {
        testing_support::TempFolder assets;
        fs::create_directories(assets.path() / "localization");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the manager reads it. It would not create the folder itself, hence the
        // step above.
        std::ofstream(assets.path() / "localization" / "English.json") << table;
        engine::EngineConfig config;
        config.assetsDir = assets.path();
        TestHarness h(config);
        LocalizationManager& l10n = MakeManager(h);
        EXPECT_EQ(l10n.GetTranslation("BOTH"), "BOTH") << table;
    }
}

TEST_F(LocalizationTest, LanguagePersistsThroughThePreferences) {
    {
        // Lives only to the end of the block, so this engine and its manager are gone before the
        // second pair is made, as between two runs of the game.
        TestHarness h;
        LocalizationManager& l10n = MakeManager(h);
        EXPECT_EQ(l10n.currentLanguage(), "English") << "nothing stored: the default";
        ASSERT_TRUE(l10n.SetLanguage("Spanish"));
        EXPECT_EQ(Preferences::GetString(LocalizationManager::kPreferenceKey), "Spanish");
        // The choice has to reach the file here, because the second half of the test opens that
        // file again.
        ASSERT_TRUE(Preferences::Save());
    }
    Preferences::Close();
    Preferences::Open(dir_ / Preferences::kFileName);
    TestHarness h;
    LocalizationManager& l10n = MakeManager(h);
    EXPECT_EQ(l10n.currentLanguage(), "Spanish");
    EXPECT_EQ(l10n.GetTranslation("PLAY AGAIN"), "Jugar otra vez");
}

TEST_F(LocalizationTest, UnknownStoredLanguageFallsBackToTheDefaultWithAWarning) {
    // Must be stored before the scene loads, as the manager reads the preference when it starts.
    Preferences::SetString(LocalizationManager::kPreferenceKey, "Klingon");
    TestHarness h;
    std::string error;
    // The manager comes from the scene file because its default language is set there. Portuguese
    // differs from the English that a manager added in code starts with, so the check below shows
    // which default was used.
    ASSERT_TRUE(h.LoadSceneFile((kFixtures / "scene.json").string(), &error)) << error;
    auto* l10n = engine::GameObject::Find("Localization")->GetComponent<LocalizationManager>();
    ASSERT_NE(l10n, nullptr);
    EXPECT_EQ(l10n->currentLanguage(), "Portuguese") << "the scene's default";
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, "\"Klingon\""), 1u);
    EXPECT_EQ(l10n->GetTranslation("LOSE PROGRESS"),
              "Voltar ao menu? Você vai perder o progresso desta partida.");
}

TEST_F(LocalizationTest, ListenersHearEachChange) {
    TestHarness h;
    LocalizationManager& l10n = MakeManager(h);
    auto& owner = h.Create("label").AddComponent<LocalizationManager>();  // any component
    std::vector<std::string> heard, ownedHeard;
    l10n.onLanguageChanged.AddListener(
        l10n, [&](const std::string& language) { heard.push_back(language); });
    l10n.onLanguageChanged.AddListener(
        owner, [&](const std::string& language) { ownedHeard.push_back(language); });
    EXPECT_TRUE(l10n.SetLanguage("German"));
    EXPECT_TRUE(l10n.SetLanguage("German"));  // no change: nobody told
    // Language names are case sensitive: an unknown one returns false and leaves the current
    // language as it was.
    EXPECT_FALSE(l10n.SetLanguage("german"));
    EXPECT_EQ(l10n.currentLanguage(), "German");
    engine::Destroy(owner.gameObject());
    // Destroy only marks the object; the frame carries it out. Without this step the owner could
    // still hear the change to Portuguese.
    h.Step();
    EXPECT_TRUE(l10n.SetLanguage("Portuguese"));
    EXPECT_EQ(heard, (std::vector<std::string>{"German", "Portuguese"}));
    EXPECT_EQ(ownedHeard, (std::vector<std::string>{"German"})) << "its owner is gone";
}

// The game's own tables: every phrase in all four languages, and "LOSE PROGRESS" among them.
TEST_F(LocalizationTest, GameTablesTranslateEveryPhrase) {
    // Reads the files directly rather than through the manager, whose fallback to English would
    // hide a gap. A file that does not parse throws and fails the test.
    auto read = [](const std::string& language) {
        std::ifstream in(fs::path(BRAMBURY_ASSETS_DIR) / "localization" / (language + ".json"));
        return nlohmann::json::parse(in);
    };
    const nlohmann::json english = read("English");
    ASSERT_TRUE(english.contains("LOSE PROGRESS"));
    EXPECT_GE(english.size(), 40u);
    for (std::string_view language : LocalizationManager::kLanguages) {
        const nlohmann::json table = read(std::string(language));
        // Phrases seen in this table, for the check in the other direction: the first loop finds
        // phrases English does not have, the second those this language lacks. Passing both means
        // the same set of phrases.
        std::set<std::string> names;
        for (const auto& [phrase, text] : table.items()) {
            names.insert(phrase);
            EXPECT_TRUE(english.contains(phrase)) << language << " has an extra phrase " << phrase;
            EXPECT_FALSE(text.get<std::string>().empty()) << language << "/" << phrase;
        }
        for (const auto& [phrase, text] : english.items())
            EXPECT_TRUE(names.count(phrase)) << language << " lacks " << phrase;
    }
    TestHarness h;
    LocalizationManager& l10n = MakeManager(h);
    for (std::string_view language : LocalizationManager::kLanguages) {
        ASSERT_TRUE(l10n.SetLanguage(std::string(language)));
        // A language without this phrase would show the English text and still pass here; the
        // check for zero warnings after the loop covers that case.
        EXPECT_NE(l10n.GetTranslation("NEW RECORD"), "NEW RECORD") << language;
    }
    EXPECT_EQ(Log::CountInRing(LogLevel::Warning, "LocalizationManager"), 0u);
}

}  // namespace
}  // namespace platform
