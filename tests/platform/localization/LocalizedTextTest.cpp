/*
 * Loads small scenes whose labels and flag toggles are tied to the localization components, then
 * changes the language and reads back what the widgets show. Component types are registered before
 * the scene that uses them is loaded, and a stored language is set before that too, since the
 * manager picks it up on starting. Preferences are shared by the whole process, so both tests
 * close them at the start and at the end and never open a file.
 */
#include "platform/localization/LocalizedText.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/EngineComponents.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/TextMesh.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "platform/localization/LanguageToggle.h"
#include "platform/localization/LocalizationManager.h"

namespace platform {
namespace {

using engine::GameObject;
using engine::testing::TestHarness;

// Reads a label of either kind, interface text first, then text in the world; the object must
// carry one of them. A missing object gives a marker string, so the comparison fails with a
// readable message instead of a crash.
std::string TextOf(const char* object) {
    GameObject* go = GameObject::Find(object);
    if (!go) return "<no object>";
    if (auto* t = go->GetComponent<engine::Text>()) return t->text;
    return go->GetComponent<engine::TextMesh>()->text;
}

TEST(LocalizedTextTest, TextsShowTheStoredLanguageAndFollowChanges) {
    engine::RegisterEngineComponents();
    engine::Text::Register();  // the widgets this test writes into, registered or not yet
    engine::TextMesh::Register();
    LocalizationManager::Register();
    LocalizedText::Register();
    engine::Preferences::Close();
    engine::Preferences::SetString(LocalizationManager::kPreferenceKey, "German");
    TestHarness h;
    std::string error;
    ASSERT_TRUE(h.LoadSceneFile(
        (std::filesystem::path(__FILE__).parent_path() / "data" / "labels.json").string(), &error))
        << error;
    EXPECT_EQ(TextOf("PlayAgain"), "Nochmal spielen");
    EXPECT_EQ(TextOf("Marker"), "Bestwert");

    // No frame is stepped before the checks below: the labels are rewritten during this call,
    // through the manager's change event.
    LocalizationManager::Current()->SetLanguage("Portuguese");
    EXPECT_EQ(TextOf("PlayAgain"), "Jogar de novo");
    EXPECT_EQ(TextOf("Marker"), "Melhor");

    // An ordinary lookup passes over inactive objects, so this one has to ask for them.
    GameObject* hidden = h.scene().Find("Canvas/Hidden", /*includeInactive=*/true);
    ASSERT_NE(hidden, nullptr);
    hidden->SetActive(true);  // made after the change: shows the language of now
    EXPECT_EQ(hidden->GetComponent<engine::Text>()->text, "Início");
    engine::Preferences::Close();
}

// The settings screen's flags: switching one on switches the language and stores it.
TEST(LanguageToggleTest, SwitchingAFlagOnSwitchesTheLanguage) {
    engine::RegisterEngineComponents();
    engine::Toggle::Register();
    LocalizationManager::Register();
    LanguageToggle::Register();
    engine::Preferences::Close();
    TestHarness h;
    std::string error;
    ASSERT_TRUE(h.LoadSceneFile(
        (std::filesystem::path(__FILE__).parent_path() / "data" / "flags.json").string(), &error))
        << error;
    LocalizationManager* l10n = LocalizationManager::Current();
    ASSERT_NE(l10n, nullptr);
    auto toggle = [](const char* path) {
        return GameObject::Find(path)->GetComponent<engine::Toggle>();
    };
    // Turned off silently first, so that the next call is a real change from off to on whatever
    // state the scene gave the flag.
    toggle("Flags/Toggle_DE")->SetIsOnWithoutNotify(false);
    toggle("Flags/Toggle_DE")->setIsOn(true);
    EXPECT_EQ(l10n->currentLanguage(), "German");
    EXPECT_EQ(engine::Preferences::GetString(LocalizationManager::kPreferenceKey), "German");
    toggle("Flags/Toggle_ES")->setIsOn(false);  // switching off chooses nothing
    EXPECT_EQ(l10n->currentLanguage(), "German");
    toggle("Flags/Toggle_ES")->setIsOn(true);
    EXPECT_EQ(l10n->currentLanguage(), "Spanish");
    engine::Preferences::Close();
}

}  // namespace
}  // namespace platform
