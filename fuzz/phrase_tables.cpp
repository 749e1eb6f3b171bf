// The phrase tables (platform/localization/LocalizationManager): any bytes as English.json.
// A phrase's translation is its text in the table, or its own name when the table has none.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/testing/TestHarness.h"
#include "platform/localization/LocalizationManager.h"

namespace {

using platform::LocalizationManager;

struct World {
    fuzz::ScratchDir assets;
    std::unique_ptr<engine::testing::TestHarness> harness;
    World() {
        fuzz::QuietLog();
        std::filesystem::create_directories(assets.path() / "localization");
        engine::EngineConfig config;
        config.assetsDir = assets.path();
        harness = std::make_unique<engine::testing::TestHarness>(config);
    }
    // The component remembers every phrase it warned about: a fresh one now and then keeps
    // that from growing through millions of inputs.
    LocalizationManager& Localization() {
        if (!holder || ++uses % 256 == 0) {
            if (holder) {
                engine::Destroy(*holder);
                harness->Step();
            }
            holder = &harness->Create("Localization");
            holder->AddComponent<LocalizationManager>();
        }
        return *holder->GetComponent<LocalizationManager>();
    }
    engine::GameObject* holder = nullptr;
    int uses = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    fuzz::WriteFile(world.assets.path() / "localization" / "English.json", data, size);
    LocalizationManager::ReloadTables();

    // The phrases to ask for: those the input names, and one it surely lacks.
    std::vector<std::string> phrases{"no such phrase"};
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_object())
        for (const auto& item : doc.items())
            phrases.push_back(item.key());

    LocalizationManager& localization = world.Localization();
    for (const char* language : {"English", "German"}) {
        if (!localization.SetLanguage(language)) fuzz::Fail("one of our languages was refused");
        for (const std::string& phrase : phrases) {
            std::string expected = phrase;
            if (doc.is_object()) {
                const auto it = doc.find(phrase);
                if (it != doc.end() && it->is_string() && !it->get<std::string>().empty())
                    expected = it->get<std::string>();
            }
            if (localization.GetTranslation(phrase) != expected)
                fuzz::Fail("a translation that is not the table's text nor the phrase's name");
        }
    }
    return 0;
}
