// The preferences file (engine/prefs/Preferences): any bytes as preferences.json. Whatever
// loads must save and load again to the same values, and a file it saved is never bad.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "engine/prefs/Preferences.h"

namespace {

using engine::Preferences;

bool SomethingKeptAside(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) return true;
    return false;
}

struct Stored {
    std::string key;
    bool isString;
    float number;
    std::string text;
};

// What the store holds now for each key the input names. A key holds a float when its float
// does not depend on the default asked with.
std::vector<Stored> Snapshot(const std::vector<std::string>& keys) {
    std::vector<Stored> out;
    for (const std::string& k : keys) {
        if (!Preferences::HasKey(k)) continue;
        const float number = Preferences::GetFloat(k, 1.0f);
        if (number == Preferences::GetFloat(k, 2.0f))
            out.push_back({k, false, number, {}});
        else
            out.push_back({k, true, 0, Preferences::GetString(k)});
    }
    return out;
}

bool Same(const std::vector<Stored>& a, const std::vector<Stored>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].isString != b[i].isString || a[i].text != b[i].text)
            return false;
        // Bit for bit, so 0 and -0 count as different.
        if (!a[i].isString && std::signbit(a[i].number) != std::signbit(b[i].number)) return false;
        if (!a[i].isString && a[i].number != b[i].number) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchDir dir;
    static const bool quiet = (fuzz::QuietLog(), true);
    (void)quiet;
    dir.Clear();
    const auto file = dir.path() / Preferences::kFileName;
    fuzz::WriteFile(file, data, size);

    // The keys the file names, as nlohmann reads them (the store has no listing).
    std::vector<std::string> keys;
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_object())
        for (const auto& item : doc.items())
            keys.push_back(item.key());

    Preferences::Open(file);
    const bool loaded = !SomethingKeptAside(dir.path());
    if (!loaded)
        for (const std::string& k : keys)
            if (Preferences::HasKey(k)) fuzz::Fail("a bad file gave values");

    // A little use between load and save, as the game does.
    Preferences::SetFloat("MusicVolume", 0.5f);
    Preferences::SetString("LocalizationManager.CurrentLanguage", "German");
    Preferences::DeleteKey("MusicVolume");
    Preferences::DeleteKey("LocalizationManager.CurrentLanguage");
    const std::vector<Stored> before = Snapshot(keys);

    const bool saved = Preferences::Save();
    if (loaded && !saved) fuzz::Fail("values that loaded could not be saved");
    if (saved) {
        Preferences::Open(file);
        if (SomethingKeptAside(dir.path()) != !loaded)
            fuzz::Fail("a file the store wrote itself did not load");
        if (loaded && !Same(before, Snapshot(keys)))
            fuzz::Fail("values changed on the way through the file");
    }
    Preferences::Close();
    return 0;
}
