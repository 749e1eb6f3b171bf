/*
 * Checks the audio mixer by comparing the samples it counts, the sound it puts out and the voice
 * states it reports with values worked out here. A test takes the device from its harness's audio
 * system, or builds one itself, starts voices with Play, and moves time on with Step, Advance or a
 * direct Mix call. Output runs at 48000 frames a second in interleaved stereo, so frame f has its
 * left sample at index 2 * f. The last test leaves the mixer out and sends a clip through a WAV
 * file and back.
 */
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
    // The one-second clip loops so that the voice lasts through even the ten-second cases; the
    // clock must count the same with a voice playing as without.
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
        // Along the way the count may be off by one sample, because a frame can end between two
        // samples. The exact check waits until all frames are summed.
        EXPECT_NEAR(static_cast<double>(device.samplesMixed()), total * 48000.0, 1.0);
    }
    // The small addend keeps a sum that rounding left just under a whole sample from being floored
    // to one sample too few.
    EXPECT_EQ(device.samplesMixed(), static_cast<int64_t>(std::floor(total * 48000.0 + 1e-6)));
    EXPECT_DOUBLE_EQ(AudioSettings::dspTime(),
                     static_cast<double>(device.samplesMixed()) / 48000.0);
}

std::vector<float> Repeat(float dt, int n) {
    return std::vector<float>(static_cast<size_t>(n), dt);
}

// In "odd" a frame of 0.0123 s is 590.4 samples. Dropping the fraction each time would give 77 *
// 590 = 45430 instead of 45460, which the final check catches. At 1/60 s a frame is 800 samples.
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
        // Capture starts before the voice does, so the sound begins at the start of the file and
        // frame numbers below count from there.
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
    // 48000 frames of 2 channels at 2 bytes each make 192000 bytes.
    ASSERT_EQ(length, 48000u * 2 * 2) << "one second of 16-bit stereo";
    // The clip's 24000 samples at 48000 Hz fill the first half second: frame 1000 lies inside it
    // and frame 40000 well after it.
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
    // Mix is called directly, without stepping the harness, so the test picks the block length and
    // reads the output itself. Both loud clips end exactly with this block.
    device.Mix(out.data(), 4800);
    for (float v : out)
        ASSERT_LE(v, 0.8912f);  // -1 dB
    // Holding 1.6 at 0.891 takes a gain of about 0.56. That gain is what the quiet clip meets at
    // the start of the next block.
    EXPECT_NEAR(out[2 * 4000], 0.891f, 1e-3) << "held at the ceiling, not squashed below it";
    VoiceParameters quiet;
    quiet.clip = AudioClip::Create("quiet", 48000, 1, std::vector<float>(48000, 0.25f));
    device.Play(quiet);
    device.Mix(out.data(), 4800);
    EXPECT_LT(out[0], 0.25f) << "still coming back";
    std::vector<float> later(48000 * 2);
    // Frame 37000 here is 4800 + 37000 = 41800 frames after the loud clips ended, about 0.87 s.
    // The quiet clip has 48000 samples, so it is still sounding when the gain is checked.
    device.Mix(later.data(), 38000);
    EXPECT_FLOAT_EQ(later[2 * 37000], 0.25f) << "back to unity within a second";
}

TEST(AudioCaptureTest, UnwritableFileIsRefused) {
    TestHarness h;
    AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
    EXPECT_FALSE(device.StartCapture("/nonexistent-folder/x/capture.wav"));
    EXPECT_FALSE(device.capturing());
    // The mixer has to keep running after a refused capture.
    h.Step(2);
}

// A windowed game on a machine without sound (or on SDL's dummy driver) still runs, with the
// engine clock driving the mix.
TEST(AudioDeviceFallbackTest, NoRealDeviceMixesOnTheEngineClock) {
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        // The inner scope destroys the device while the dummy driver is still selected, before the
        // environment is put back.
        AudioMixerDevice device(/*headless=*/false);
        EXPECT_FALSE(device.realtime());
        device.Advance(0.5);
        EXPECT_EQ(device.samplesMixed(), 24000);
    }
    // A variable that was unset must be removed again; setting it to an empty string would not be
    // the same state for later tests.
    if (previous)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

struct ResampleCase {
    const char* name;
    int clipRate;
    int channels;
    float pitch;
    bool loop;
    int block;  // frames per Mix call
};

class MixResampleTest : public ::testing::TestWithParam<ResampleCase> {};

// A ramp played at any pitch comes out as the ramp read between its samples: the frame after
// the last one is silence for a one-shot and the first again for a loop, a one-shot ends where
// its clip does, and where a mix call starts or ends changes nothing.
TEST_P(MixResampleTest, ReadsBetweenSamplesUpToTheEnd) {
    const ResampleCase c = GetParam();
    TestHarness h;
    AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
    constexpr int kLength = 8;
    std::vector<float> samples;
    for (int i = 0; i < kLength; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            samples.push_back((ch == 0 ? 0.1f : -0.05f) * static_cast<float>(i));
    // Gives the clip sample expected on an output side. A mono clip has only channel 0, so both
    // sides read it.
    auto value = [&](int frame, int ch) {
        const float s =
            samples[static_cast<size_t>(frame * c.channels + (ch < c.channels ? ch : 0))];
        return s;
    };
    VoiceParameters p;
    p.clip = AudioClip::Create("ramp", c.clipRate, c.channels, samples);
    p.pitch = c.pitch;
    p.loop = c.loop;
    const AudioMixerDevice::VoiceId id = device.Play(p);
    constexpr int kFrames = 60;
    std::vector<float> out;
    // Blocks need not divide 60: a block of 7 takes nine calls and yields 63 frames, of which the
    // first 60 are compared.
    for (int done = 0; done < kFrames; done += c.block) {
        std::vector<float> part(static_cast<size_t>(c.block) * 2);
        device.Mix(part.data(), c.block);
        out.insert(out.end(), part.begin(), part.end());
    }
    // Clip frames passed per output frame. At 44100 Hz and pitch 0.37 this is about 0.34, so the
    // 8-frame one-shot is over from output frame 24 on. The "held" case has step 0, stays on its
    // first frame and never ends.
    const double step = c.pitch * c.clipRate / 48000.0;
    bool ended = false;
    for (int i = 0; i < kFrames; ++i) {
        double at = i * step;
        // The margin counts a position that rounding left a hair below the end as having reached
        // it.
        if (at >= kLength - 1e-6) {
            if (!c.loop) {
                ended = true;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ(out[static_cast<size_t>(i * 2 + ch)], 0.0f) << "frame " << i;
                continue;
            }
            at = std::fmod(at, kLength);
        }
        const int i0 = std::min(static_cast<int>(at), kLength - 1);
        const float frac = static_cast<float>(at - i0);
        for (int ch = 0; ch < 2; ++ch) {
            const float s0 = value(i0, ch);
            // In "stereoFast", output frame 3 reads position 7.5: halfway between the last left
            // sample, 0.7, and the silence after it, so 0.35 is expected.
            const float s1 = i0 + 1 < kLength ? value(i0 + 1, ch) : (c.loop ? value(0, ch) : 0.0f);
            ASSERT_NEAR(out[static_cast<size_t>(i * 2 + ch)], s0 + (s1 - s0) * frac, 1e-5)
                << "frame " << i << " channel " << ch;
        }
    }
    EXPECT_EQ(device.Status(id).playing, !ended);
    // An ended one-shot is reported here exactly once; loops and the held voice must not appear.
    const std::vector<AudioMixerDevice::VoiceId> finished = device.TakeEnded();
    EXPECT_EQ(finished.size(), ended ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Voices, MixResampleTest,
                         ::testing::Values(ResampleCase{"monoUnity", 48000, 1, 1.0f, false, 7},
                                           ResampleCase{"monoUnityLoop", 48000, 1, 1.0f, true, 7},
                                           ResampleCase{"mono44kSlow", 44100, 1, 0.37f, false, 16},
                                           ResampleCase{"mono44kSlowLoop", 44100, 1, 0.37f, true,
                                                        3},
                                           ResampleCase{"stereoFast", 48000, 2, 2.5f, false, 5},
                                           ResampleCase{"stereoFastLoop", 44100, 2, 2.5f, true, 60},
                                           ResampleCase{"stereoSlowLoop", 22050, 2, 0.9f, true, 1},
                                           ResampleCase{"held", 48000, 1, 0.0f, false, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

// Headless without a capture nobody hears the mix, so only positions move; they, the ends and
// their order are those of a mix that is heard. A silent voice still plays to its end.
TEST(HeadlessMixTest, UnheardMixMovesVoicesAsAHeardOne) {
    const ::testing_support::TempFolder folder;
    struct Run {
        std::vector<int> endFrames;  // per voice, -1 while it plays
        std::vector<double> positions;
    };
    // Each run gets its own harness and the same four voices, so the capture is the only
    // difference between them. The temporary folder is declared outside and outlives both.
    auto run = [&](bool capture) {
        TestHarness h;
        AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
        if (capture) {
            // EXPECT is used because the ASSERT macros return without a value, which a lambda
            // returning a Run does not allow.
            EXPECT_TRUE(device.StartCapture(folder / "heard.wav"));
        }
        std::vector<AudioMixerDevice::VoiceId> ids;
        const float pitches[] = {1.0f, 0.93f, 1.21f, 0.5f};
        const float volumes[] = {0.2f, 0.0f, 0.1f, 0.3f};
        for (int i = 0; i < 4; ++i) {
            VoiceParameters p;
            // The vector size counts samples over all channels, so the stereo clips last half as
            // many frames: voice 1 has 11000 / 2 = 5500.
            p.clip =
                AudioClip::Create("v" + std::to_string(i), 44100, 1 + i % 2,
                                  std::vector<float>(static_cast<size_t>(9000 + 2000 * i), 0.1f));
            p.pitch = pitches[i];
            p.volume = volumes[i];
            p.loop = i == 3;
            ids.push_back(device.Play(p));
        }
        Run r;
        r.endFrames.assign(ids.size(), -1);
        // Forty steps of 800 frames give 32000, enough for every one-shot to end. Voice 0 needs
        // 9000 * 48000 / 44100, about 9796 frames, so it ends in step 12 counting from 0.
        for (int frame = 0; frame < 40; ++frame) {
            h.Step(1);
            for (size_t v = 0; v < ids.size(); ++v) {
                const VoiceStatus status = device.Status(ids[v]);
                // Only the first step that finds the voice stopped is kept; the test for a
                // negative value stops later steps from overwriting it.
                if (!status.playing && r.endFrames[v] < 0) r.endFrames[v] = frame;
                r.positions.push_back(status.position);
            }
        }
        return r;
    };
    const Run heard = run(true);
    const Run unheard = run(false);
    EXPECT_EQ(unheard.endFrames, heard.endFrames);
    // Positions are compared as exact doubles, so the unheard path must round just as the heard
    // one does; being merely close fails.
    EXPECT_EQ(unheard.positions, heard.positions);
    EXPECT_GT(heard.endFrames[1], 0) << "the silent voice plays to its end";
    EXPECT_EQ(heard.endFrames[3], -1) << "the loop plays on";
}

// What the project writes, SDL reads back as the same sound.
TEST(AudioClipWavTest, SavedClipLoadsBackAsTheSameSound) {
    // The two sides carry different signals, so swapped or merged channels would show.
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
    // The odd stride lands on even and odd frames in turn, so both signs of the right channel are
    // checked. The tolerance of 1/16384 is two steps of a 16-bit sample.
    for (int i = 0; i < 2000; i += 97)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(loaded->Sample(i, c), clip->Sample(i, c), 1.0 / 16384) << i << "/" << c;
    EXPECT_EQ(AudioClip::LoadWav("/nonexistent.wav", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine
