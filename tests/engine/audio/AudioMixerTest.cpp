/*
 * Checks the mixer from two sides: parameters written and read back by name, and the level that
 * comes out of the device. A parameter sets the volume of the groups that expose it, a group's
 * gain is multiplied by its parent's, and a constant clip played through a group shows the product
 * as a plain number. Tests build their own TestHarness first, because the mixer is reached through
 * a static accessor and the device through the harness's engine.
 */
#include "engine/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/testing/TestHarness.h"

namespace engine {
namespace {

using testing::TestHarness;

// One output frame's left sample of a constant 0.5 clip routed to `group`.
float MixedLevel(AudioMixerDevice& device, AudioMixerGroup* group) {
    VoiceParameters p;
    p.clip = AudioClip::Create("dc", 48000, 1, std::vector<float>(4800, 0.5f));
    p.group = group;
    const auto voice = device.Play(p);
    // Two floats a frame, left then right, so index 10 is the left side of frame 5. The clip's
    // 4800 frames far outlast the 64 mixed here.
    std::vector<float> out(64 * 2);
    device.Mix(out.data(), 64);
    // Callers measure several groups on one device, and a voice left playing would add its level
    // to the next measurement.
    device.Stop(voice);
    return out[10];
}

TEST(AudioMixerTest, ParametersAreReadAndWrittenByName) {
    TestHarness h;
    AudioMixer& mixer = AudioMixer::Main();
    for (const char* name : {"MainVolume", "MusicVolume", "FxVolume"}) {
        // Starts far from the expected 0, so a read that reports success without writing the value
        // still fails the test.
        float db = 99;
        ASSERT_TRUE(mixer.GetFloat(name, db)) << name;
        EXPECT_FLOAT_EQ(db, 0.0f) << "a fresh engine starts at 0 dB";
        EXPECT_TRUE(mixer.SetFloat(name, -12.5f));
        ASSERT_TRUE(mixer.GetFloat(name, db));
        EXPECT_FLOAT_EQ(db, -12.5f);
    }
    // A failed read must leave the caller's variable as it was.
    float untouched = 7;
    EXPECT_FALSE(mixer.GetFloat("NoSuchVolume", untouched));
    EXPECT_FLOAT_EQ(untouched, 7.0f);
    EXPECT_FALSE(mixer.SetFloat("NoSuchVolume", 0));
    // A group is found by its bare name as well as by a path that begins with the mixer's name.
    ASSERT_NE(AudioMixer::FindGroupByPath("Music"), nullptr);
    EXPECT_EQ(&AudioMixer::FindGroupByPath("MainMixer/Music")->audioMixer(), &mixer);
    EXPECT_EQ(AudioMixer::FindGroupByPath("Fx")->parent(), mixer.master());
}

// Volumes in dB and the output expected from the 0.5 clip. For {-20, 0, 6}, -20 dB is a gain of
// 0.1 and 6 dB about 1.995, so Music gives 0.5 * 0.1 = 0.05 and Fx 0.5 * 0.1 * 1.995 = 0.0998.
struct GainCase {
    float mainDb, musicDb, fxDb;
    float musicLevel, fxLevel;
};

class MixerGainTest : public ::testing::TestWithParam<GainCase> {};

// Decibels become linear gain, multiplied down the group tree (Master -> Music, Fx).
TEST_P(MixerGainTest, DecibelsAreAppliedAsGain) {
    const GainCase c = GetParam();
    TestHarness h;
    AudioMixer& mixer = AudioMixer::Main();
    mixer.SetFloat("MainVolume", c.mainDb);
    mixer.SetFloat("MusicVolume", c.musicDb);
    mixer.SetFloat("FxVolume", c.fxDb);
    AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
    // The tolerance has to cover the silent case: -80 dB is still a gain of 0.0001, which leaves
    // 0.00005 of the clip.
    EXPECT_NEAR(MixedLevel(device, AudioMixer::FindGroupByPath("Music")), c.musicLevel, 1e-4);
    EXPECT_NEAR(MixedLevel(device, AudioMixer::FindGroupByPath("Fx")), c.fxLevel, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, MixerGainTest,
    ::testing::Values(GainCase{0, 0, 0, 0.5f, 0.5f},
                      GainCase{0, 20 * std::log10(0.5f), 0, 0.25f, 0.5f},  // slider at 0.5
                      GainCase{20 * std::log10(0.5f), 20 * std::log10(0.5f), 0, 0.125f, 0.25f},
                      GainCase{0, -144, -80, 0, 0},  // slider at 0: silent
                      GainCase{-20, 0, 6, 0.05f, 0.5f * 0.1f * 1.99526f}));

TEST(AudioMixerTest, TweenMovesAParameterOverTime) {
    TestHarness h;
    AudioMixer& mixer = AudioMixer::Main();
    mixer.SetFloat("MainVolume", -40);
    bool done = false;
    GameObject& owner = h.Create("Owner");
    mixer.TweenFloat("MainVolume", 0, 1.0f).SetEase(Ease::Linear).OnComplete(owner, [&] {
        done = true;
    });
    // Thirty of the 31 frames move the value, at 1/60 s each. That is half of the one-second
    // linear tween, so -40 has come to -20; one frame more or less is 0.67 dB, inside the
    // tolerance of 1.
    h.Step(31);  // tweens advance from the frame after they were made
    float db = 0;
    ASSERT_TRUE(mixer.GetFloat("MainVolume", db));
    EXPECT_NEAR(db, -20, 1.0);
    EXPECT_FALSE(done);
    h.Step(31);
    ASSERT_TRUE(mixer.GetFloat("MainVolume", db));
    EXPECT_FLOAT_EQ(db, 0);
    EXPECT_TRUE(done);
}

TEST(AudioMixerTest, TweenOfUnknownParameterIsInert) {
    TestHarness h;
    const Tween t = AudioMixer::Main().TweenFloat("NoSuchVolume", 0, 1);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(Log::RingContains("NoSuchVolume"));
}

// The game's effects that duck the main mix play outside it, in "Extra": the effects volume
// governs them as it does every other effect, "MainVolume" does not.
TEST(AudioMixerTest, OneParameterSetsEveryGroupThatExposesIt) {
    TestHarness h;
    AudioMixer& mixer = AudioMixer::Main();
    AudioMixerGroup* extra = AudioMixer::FindGroupByPath("Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->parent(), nullptr) << "outside the main mix";
    AudioMixerDevice& device = h.engine().GetSystem<AudioSystem>()->device();
    mixer.SetFloat("MainVolume", -80);
    EXPECT_NEAR(MixedLevel(device, extra), 0.5f, 1e-4);
    EXPECT_NEAR(MixedLevel(device, AudioMixer::FindGroupByPath("Fx")), 0, 1e-4);
    // Back to 0 dB, or the main volume would still hold Fx near zero while its own volume is
    // measured.
    mixer.SetFloat("MainVolume", 0);
    ASSERT_TRUE(mixer.SetFloat("FxVolume", 20 * std::log10(0.5f)));
    EXPECT_NEAR(MixedLevel(device, extra), 0.25f, 1e-4);
    EXPECT_NEAR(MixedLevel(device, AudioMixer::FindGroupByPath("Fx")), 0.25f, 1e-4);

    // A tween moves them together.
    mixer.TweenFloat("FxVolume", 0, 0.5f).SetEase(Ease::Linear);
    // Half a second is 30 frames, and one more passes before the tween moves, so 40 is enough for
    // it to finish.
    h.Step(40);
    EXPECT_FLOAT_EQ(extra->volumeDb(), 0);
    EXPECT_FLOAT_EQ(AudioMixer::FindGroupByPath("Fx")->volumeDb(), 0);
}

}  // namespace
}  // namespace engine
