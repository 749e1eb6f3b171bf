#include "platform/localization/LocalizedText.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/EngineComponents.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/TextMesh.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Text.h"
#include "platform/localization/LocalizationManager.h"

namespace platform {
namespace {

using engine::GameObject;
using engine::testing::TestHarness;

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

    LocalizationManager::Current()->SetLanguage("Portuguese");
    EXPECT_EQ(TextOf("PlayAgain"), "Jogar de novo");
    EXPECT_EQ(TextOf("Marker"), "Melhor");

    GameObject* hidden = h.scene().Find("Canvas/Hidden", /*includeInactive=*/true);
    ASSERT_NE(hidden, nullptr);
    hidden->SetActive(true);  // made after the change: shows the language of now
    EXPECT_EQ(hidden->GetComponent<engine::Text>()->text, "Início");
    engine::Preferences::Close();
}

}  // namespace
}  // namespace platform
