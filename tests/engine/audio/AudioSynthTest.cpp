#include "engine/audio/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioNodes.h"
#include "engine/audio/MusicSequencer.h"
#include "engine/testing/TestHarness.h"

namespace engine {
namespace {

nlohmann::json ReadAsset(const std::string& file) {
    std::ifstream in(std::string(BRAMBURY_ASSETS_DIR) + "/audio/" + file);
    return nlohmann::json::parse(in);
}

float Peak(const AudioClip& clip) {
    float peak = 0;
    for (float s : clip.data())
        peak = std::max(peak, std::abs(s));
    return peak;
}

// Every sound the game ships renders, is audible and within range; the music is about a minute.
TEST(AudioSynthTest, EveryGameSoundRenders) {
    const nlohmann::json sounds = ReadAsset("sounds.json").at("sounds");
    ASSERT_GE(sounds.size(), 6u);
    for (const auto& [name, description] : sounds.items()) {
        std::string error;
        const AudioClipPtr clip = SoundSynth::Render(name, description, &error);
        ASSERT_NE(clip, nullptr) << name << ": " << error;
        EXPECT_GT(clip->samples(), 0) << name;
        EXPECT_GT(Peak(*clip), 0.05f) << name << " is silent";
        EXPECT_LE(Peak(*clip), 1.0f) << name;
        if (name == "music") {
            EXPECT_GT(clip->length(), 55.0f);
            EXPECT_LT(clip->length(), 70.0f);
            EXPECT_EQ(clip->frequency(), 44100);
        } else {
            EXPECT_LT(clip->length(), 2.0f) << name << " is an effect";
        }
    }
}

TEST(AudioSynthTest, EveryNodeResolvesToSounds) {
    engine::testing::TestHarness h;
    const nlohmann::json nodes = ReadAsset("nodes.json").at("nodes");
    for (const char* name :
         {"ButtonClick", "PlopIn", "PlopOut", "ReviveSwooshYes", "Launch", "Landing", "MainMusic"})
        EXPECT_TRUE(nodes.contains(name)) << name;
    for (const auto& [name, j] : nodes.items()) {
        const AudioNodeDefinition* def = AudioNodes::Find(name);
        ASSERT_NE(def, nullptr) << name;
        for (const auto& clip : def->clips)
            EXPECT_NE(AudioClip::Load(clip), nullptr) << clip;
    }
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, ""), 0u);
}

TEST(AudioSynthTest, DescriptionShapesTheSound) {
    std::string error;
    const auto tone = SoundSynth::Render(
        "t",
        {{"wave", "square"},
         {"frequency", 441},
         {"duration", 0.5},
         {"envelope", {{"attack", 0}, {"decay", 0}, {"sustain", 1}, {"release", 0.1}}},
         {"volume", 0.5},
         {"sampleRate", 44100}},
        &error);
    ASSERT_NE(tone, nullptr) << error;
    EXPECT_EQ(tone->samples(), 44100 * 6 / 10);  // held 0.5 s, released over 0.1 s
    EXPECT_NEAR(Peak(*tone), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(tone->data()[10], 0.5f);   // first half-period high
    EXPECT_FLOAT_EQ(tone->data()[60], -0.5f);  // second half low (100 samples a period)

    EXPECT_EQ(SoundSynth::Render("bad", {{"wave", "kazoo"}}, &error), nullptr);
    EXPECT_NE(error.find("/wave"), std::string::npos) << error;
}

TEST(AudioSynthTest, NoteNames) {
    struct Case {
        const char* note;
        float hz;
    };
    for (const Case& c :
         {Case{"A4", 440.0f}, Case{"A5", 880.0f}, Case{"C4", 261.626f}, Case{"C#5", 554.365f},
          Case{"Bb3", 233.082f}, Case{"E2", 82.407f}, Case{"H4", 0.0f}, Case{"C", 0.0f}})
        EXPECT_NEAR(MusicSequencer::NoteFrequency(c.note), c.hz, 0.01f) << c.note;
}

TEST(AudioSynthTest, SequenceLastsItsBeats) {
    const nlohmann::json seq = {
        {"sampleRate", 8000},
        {"tempo", 120},
        {"instruments", {{"beep", {{"wave", "sine"}, {"volume", 0.5}}}}},
        {"patterns", {{"P", {{"beats", 4}, {"beep", "C4:1 R:1 E4:0.5 G4:1.5"}}}}},
        {"song", {"P", "P"}}};
    std::string error;
    const auto clip = MusicSequencer::Render("seq", seq, &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->samples(), 8 * 4000);  // 8 beats at half a second
    nlohmann::json tooLong = seq;
    tooLong["patterns"]["P"]["beep"] = "C4:3 C4:2";
    EXPECT_EQ(MusicSequencer::Render("seq", tooLong, &error), nullptr);
    EXPECT_NE(error.find("/patterns/P/beep"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
