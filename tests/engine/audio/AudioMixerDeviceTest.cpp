#include "engine/audio/AudioMixerDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/audio/AudioSettings.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavWriter.h"
#include "engine/testing/TestHarness.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

using testing::TestHarness;

struct ClockCase {
    const char* name;
    std::vector<float> frames;  // unscaled frame lengths in seconds
    bool withSound;
};

class DspClockTest : public ::testing::TestWithParam<ClockCase> {};

// Headless, the clock advances by exactly the samples of the frames' unscaled time: their
// fractions of a sample are carried, never lost or doubled.
TEST_P(DspClockTest, AdvancesByTheFramesSamples) {
    const ClockCase c = GetParam();
    TestHarness h;
    AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
    ASSERT_FALSE(device.realtime());
    if (c.withSound) {
        VoiceParameters p;
        p.clip = AudioClip::Create("hum", 44100, 1, std::vector<float>(44100, 0.1f));
        p.loop = true;
        device.Play(p);
    }
    double total = 0;
    for (float dt : c.frames) {
        h.Step(1, dt);
        total += dt;
        EXPECT_NEAR(static_cast<double>(device.samplesMixed()), total * 48000.0, 1.0);
    }
    EXPECT_EQ(device.samplesMixed(), static_cast<int64_t>(std::floor(total * 48000.0 + 1e-6)));
    EXPECT_DOUBLE_EQ(AudioSettings::dspTime(),
                     static_cast<double>(device.samplesMixed()) / 48000.0);
}

std::vector<float> Repeat(float dt, int n) {
    return std::vector<float>(static_cast<size_t>(n), dt);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DspClockTest,
    ::testing::Values(ClockCase{"headless60", Repeat(1.0f / 60.0f, 600), false},
                      ClockCase{"headless60Playing", Repeat(1.0f / 60.0f, 600), true},
                      ClockCase{"odd", Repeat(0.0123f, 77), true},
                      ClockCase{
                          "mixed", {0.016f, 0.1f, 0.0001f, 0.033f, 1.0f / 60.0f, 0.007f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DspClockTest, SixtyHeadlessFramesAreOneSecond) {
    TestHarness h;
    h.Step(60);
    EXPECT_EQ(h.engine().GetSystem<AudioSystem>()->device().samplesMixed(), 48000);
    EXPECT_DOUBLE_EQ(AudioSettings::dspTime(), 1.0);
}

TEST(AudioCaptureTest, WritesAValidWavOfWhatWasMixed) {
    const ::testing_support::TempFolder folder;
    const auto file = folder / "capture.wav";
    {
        TestHarness h;
        AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
        ASSERT_TRUE(device.StartCapture(file));
        VoiceParameters p;
        p.clip = AudioClip::Create("half", 48000, 1, std::vector<float>(24000, 0.5f));
        device.Play(p);
        h.Step(60);
        device.StopCapture();
        EXPECT_FALSE(device.capturing());
    }
    SDL_AudioSpec format{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    ASSERT_NE(SDL_LoadWAV(file.string().c_str(), &format, &buffer, &length), nullptr)
        << SDL_GetError();
    EXPECT_EQ(format.freq, 48000);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.format, AUDIO_S16LSB);
    ASSERT_EQ(length, 48000u * 2 * 2) << "one second of 16-bit stereo";
    const auto* samples = reinterpret_cast<const int16_t*>(buffer);
    EXPECT_NEAR(samples[2 * 1000] / 32767.0, 0.5, 1e-3) << "the sound in its first half second";
    EXPECT_EQ(samples[2 * 40000], 0) << "silence after it ended";
    SDL_FreeWAV(buffer);
}

// Sounds piling up past full scale are turned down, not clipped; the gain comes back after.
TEST(AudioMixerLimiterTest, PeaksAreHeldBelowFullScaleAndQuietSoundPassesUntouched) {
    TestHarness h;
    AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
    VoiceParameters loud;
    loud.clip = AudioClip::Create("loud", 48000, 1, std::vector<float>(4800, 0.8f));
    device.Play(loud);
    device.Play(loud);  // 1.6 together
    std::vector<float> out(4800 * 2);
    device.Mix(out.data(), 4800);
    for (float v : out)
        ASSERT_LE(v, 0.8912f);  // -1 dB
    EXPECT_NEAR(out[2 * 4000], 0.891f, 1e-3) << "held at the ceiling, not squashed below it";
    VoiceParameters quiet;
    quiet.clip = AudioClip::Create("quiet", 48000, 1, std::vector<float>(48000, 0.25f));
    device.Play(quiet);
    device.Mix(out.data(), 4800);
    EXPECT_LT(out[0], 0.25f) << "still coming back";
    std::vector<float> later(48000 * 2);
    device.Mix(later.data(), 38000);
    EXPECT_FLOAT_EQ(later[2 * 37000], 0.25f) << "back to unity within a second";
}

TEST(AudioCaptureTest, UnwritableFileIsRefused) {
    TestHarness h;
    AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
    EXPECT_FALSE(device.StartCapture("/nonexistent-folder/x/capture.wav"));
    EXPECT_FALSE(device.capturing());
    h.Step(2);
}

// A windowed game on a machine without sound (or on SDL's dummy driver) still runs, with the
// engine clock driving the mix.
TEST(AudioDeviceFallbackTest, NoRealDeviceMixesOnTheEngineClock) {
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        AudioMixerDevice device(/*headless=*/false);
        EXPECT_FALSE(device.realtime());
        device.Advance(0.5);
        EXPECT_EQ(device.samplesMixed(), 24000);
    }
    if (previous)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

// What the project writes, SDL reads back as the same sound.
TEST(AudioClipWavTest, SavedClipLoadsBackAsTheSameSound) {
    std::vector<float> samples;
    for (int i = 0; i < 2000; ++i) {
        samples.push_back(std::sin(i * 0.05f) * 0.8f);  // left
        samples.push_back(i % 2 ? 0.25f : -0.25f);      // right
    }
    const AudioClipPtr clip = AudioClip::Create("stereo", 44100, 2, samples);
    const ::testing_support::TempFolder folder;
    const auto file = folder / "clip.wav";
    ASSERT_TRUE(WavWriter::Save(*clip, file));
    std::string error;
    const AudioClipPtr loaded = AudioClip::LoadWav(file, &error);
    ASSERT_NE(loaded, nullptr) << error;
    EXPECT_EQ(loaded->frequency(), 44100);
    EXPECT_EQ(loaded->channels(), 2);
    ASSERT_EQ(loaded->samples(), 2000);
    for (int i = 0; i < 2000; i += 97)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(loaded->Sample(i, c), clip->Sample(i, c), 1.0 / 16384) << i << "/" << c;
    EXPECT_EQ(AudioClip::LoadWav("/nonexistent.wav", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine
