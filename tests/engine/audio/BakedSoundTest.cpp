/*
 * Checks the sounds baked at build time against the synthesiser that defines them. The shipped
 * list is walked entry by entry, each description giving both the key for loading the baked file
 * and the clip to compare it with. The parameterised tests save a small clip, damage its bytes on
 * disk and look at which result the loader returns. The last test points an engine at another
 * assets folder and expects its descriptions to win over baked sounds of the same name.
 */
#include "engine/audio/BakedSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/SoundSynth.h"
#include "engine/core/Log.h"
#include "engine/testing/TestHarness.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

// Reads the list afresh on each call. A file that does not parse or has no "sounds" entry throws,
// so the tests cannot pass by looping over an empty list.
nlohmann::json GameSounds() {
    std::ifstream in(std::string(BRAMBURY_ASSETS_DIR) + "/audio/sounds.json");
    return nlohmann::json::parse(in).at("sounds");
}

// Compares bit patterns and not values, so 0.0 and -0.0 count as different. The size test has to
// come before memcmp, because && stops there and memcmp never reads past the shorter clip.
bool SameSamples(const AudioClip& a, const AudioClip& b) {
    return a.frequency() == b.frequency() && a.channels() == b.channels() &&
           a.data().size() == b.data().size() &&
           std::memcmp(a.data().data(), b.data().data(), a.data().size() * sizeof(float)) == 0;
}

// The build baked every sound the game ships, and each baked file holds exactly what
// synthesising its description gives, to the bit.
TEST(BakedSoundTest, EveryGameSoundIsBakedAsSynthesised) {
    const nlohmann::json sounds = GameSounds();
    for (const auto& [name, description] : sounds.items()) {
        AudioClipPtr baked;
        std::string error;
        // This must be an ASSERT, since baked is dereferenced further down and holds a clip only
        // after a successful load.
        ASSERT_EQ(BakedSound::Load(name, BakedSound::KeyOf(description),
                                   BakedSound::FileFor(BakedSound::Folder(), name), baked, error),
                  BakedSound::Result::Loaded)
            << name << ": " << error;
        const AudioClipPtr synthesised = SoundSynth::Render(name, description, &error);
        ASSERT_NE(synthesised, nullptr) << name << ": " << error;
        EXPECT_TRUE(SameSamples(*baked, *synthesised)) << name;
    }
}

// The game's clips come from the baked files: no synthesis and nothing in the log.
TEST(BakedSoundTest, GameLoadsItsSoundsWithoutSynthesising) {
    testing::TestHarness h;
    const AudioClipPtr clip = AudioClip::Load("click");
    ASSERT_NE(clip, nullptr);
    std::string error;
    EXPECT_TRUE(SameSamples(*clip, *SoundSynth::Render("click", GameSounds()["click"], &error)));
    // Streams the first log line when the ring is not empty, so a failure shows what was logged;
    // front() is evaluated only in that case.
    EXPECT_TRUE(Log::Ring().empty()) << Log::Ring().front().message;
}

struct DamageCase {
    const char* name;
    std::function<void(std::string& bytes)> damage;
    BakedSound::Result expected;
};

// Each DamageCase becomes one test, named after its name field.
class BakedSoundDamage : public ::testing::TestWithParam<DamageCase> {};

// A file that is not whole, not ours or made from another description is never played.
TEST_P(BakedSoundDamage, IsRefusedNotRead) {
    const ::testing_support::TempFolder folder;
    const auto file = BakedSound::FileFor(folder.path(), "tone");
    // Four samples over two channels make two frames, enough for every field of the file to hold a
    // real value.
    const AudioClipPtr tone = AudioClip::Create("tone", 22050, 2, {0.5f, -0.5f, 0.25f, -0.25f});
    std::string error;
    // 42 stands in for the key of a description. The load below asks for 42 again, so a Stale
    // result can only come from changed bytes in the file.
    ASSERT_TRUE(BakedSound::Save(*tone, 42, file, error)) << error;
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    GetParam().damage(bytes);
    {
        // Truncating matters for the cases that shorten the bytes: without it the old tail would
        // stay behind them. The block closes the stream, so the bytes are on disk before the load.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    AudioClipPtr loaded;
    EXPECT_EQ(BakedSound::Load("tone", 42, file, loaded, error), GetParam().expected);
    if (GetParam().expected == BakedSound::Result::Loaded) {
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(SameSamples(*loaded, *tone));
        EXPECT_EQ(loaded->name(), "tone");
    } else {
        // A refused file must leave the caller's pointer null, so no half-read clip gets out.
        EXPECT_EQ(loaded, nullptr);
    }
}

// Copies the bytes because the offset need not be aligned for an int32_t. The caller must keep at
// + 4 within the string, as nothing is checked here.
void SetInt32(std::string& bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The cases write at fixed offsets and so depend on the file layout: the key at byte 8, the rate
// at 16, the channels at 20 and a 64-bit count at 24. A change to that layout has to be carried
// over here, or a case will damage another field than the one it names.
INSTANTIATE_TEST_SUITE_P(
    Files, BakedSoundDamage,
    ::testing::Values(
        DamageCase{"whole", [](std::string&) {}, BakedSound::Result::Loaded},
        DamageCase{"empty", [](std::string& b) { b.clear(); }, BakedSound::Result::Unreadable},
        DamageCase{"notOurs", [](std::string& b) { b[0] = 'R'; }, BakedSound::Result::Unreadable},
        DamageCase{"otherDescription", [](std::string& b) { b[8] ^= 1; },
                   BakedSound::Result::Stale},
        DamageCase{"cutShort", [](std::string& b) { b.resize(b.size() - 1); },
                   BakedSound::Result::Unreadable},
        DamageCase{"trailingBytes", [](std::string& b) { b += "xxxx"; },
                   BakedSound::Result::Unreadable},
        DamageCase{"threeChannels", [](std::string& b) { SetInt32(b, 20, 3); },
                   BakedSound::Result::Unreadable},
        DamageCase{"noRate", [](std::string& b) { SetInt32(b, 16, 0); },
                   BakedSound::Result::Unreadable},
        // A count whose size in bytes wraps round to the file's own size.
        DamageCase{"countThatWraps",
                   [](std::string& b) {
                       uint64_t count = 0;
                       std::memcpy(&count, b.data() + 24, sizeof count);
                       // At four bytes a sample, 2^62 more samples add 2^64 bytes, which is 0 in
                       // 64-bit arithmetic. A check that multiplies first would find the size
                       // right, so the count itself has to be bounded.
                       count += uint64_t{1} << 62;
                       std::memcpy(b.data() + 24, &count, sizeof count);
                   },
                   BakedSound::Result::Unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent file has its own result, distinct from Unreadable, so a caller can tell "never baked"
// from "damaged".
TEST(BakedSoundTest, MissingFileIsMissing) {
    const ::testing_support::TempFolder folder;
    AudioClipPtr loaded;
    std::string error;
    EXPECT_EQ(
        BakedSound::Load("none", 1, BakedSound::FileFor(folder.path(), "none"), loaded, error),
        BakedSound::Result::Missing);
}

// A description the build never baked (another assets folder, a changed list) is synthesised
// as before: a sound the build has under the same name is not played in its place.
TEST(BakedSoundTest, UnbakedDescriptionsAreSynthesised) {
    const ::testing_support::TempFolder folder;
    std::filesystem::create_directories(folder / "audio");
    // This one takes a name the game also ships but with a different description, while the other
    // uses a new name, so both ways of missing the baked file are covered.
    const nlohmann::json baked = {{"wave", "square"}, {"frequency", 300}, {"duration", 0.01}};
    const nlohmann::json fresh = {{"wave", "sine"}, {"frequency", 500}, {"duration", 0.02}};
    {
        std::ofstream out(folder / "audio" / "sounds.json");
        out << nlohmann::json{{"sounds", {{"fallWhistle", baked}, {"bakeTestFresh", fresh}}}}
                   .dump();
    }
    {
        // The game's own clip of that name, read first by an earlier engine, is not this one's.
        testing::TestHarness game;
        ASSERT_NE(AudioClip::Load("fallWhistle"), nullptr);
    }
    EngineConfig config;
    // The folder has to be set before the harness is built from the config.
    config.assetsDir = folder.path();
    testing::TestHarness h(config);
    const std::vector<std::pair<std::string, nlohmann::json>> cases = {{"fallWhistle", baked},
                                                                       {"bakeTestFresh", fresh}};
    for (const auto& [name, description] : cases) {
        const AudioClipPtr clip = AudioClip::Load(name);
        ASSERT_NE(clip, nullptr) << name;
        std::string error;
        EXPECT_TRUE(SameSamples(*clip, *SoundSynth::Render(name, description, &error))) << name;
    }
    // Falling back to synthesis is normal here, so it may log information but no warning or error.
    for (const LogEntry& line : Log::Ring())
        EXPECT_EQ(line.level, LogLevel::Info) << line.message;
}

}  // namespace
}  // namespace engine
