/*
 * Checks the AudioSource component as a scripted object or a scene file would use it. A source is
 * given a clip, started, and carried forward by stepping the engine at 60 frames a second, so its
 * position can be worked out exactly from the frame count and pitch. The later tests cover
 * seeking, pausing and deactivation, then the loading of the same fields from JSON, where a name
 * that cannot be resolved must fail the load.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/testing/TestHarness.h"

namespace engine {
namespace {

using testing::TestHarness;

// Built from __FILE__, so the scene is read from the source tree the test was compiled in.
const std::string kSceneFile =
    (std::filesystem::path(__FILE__).parent_path() / "data" / "audio_source.json").string();

// As many samples as the rate, so the clip lasts one second at whatever frequency is asked for.
AudioClipPtr OneSecond(int frequency) {
    return AudioClip::Create("one_second", frequency, 1,
                             std::vector<float>(static_cast<size_t>(frequency), 0.2f));
}

struct PositionCase {
    int frequency;
    float pitch;
    int frames;
    float expectedTime;  // clip seconds after `frames` headless frames
};

class AudioSourcePositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(AudioSourcePositionTest, PositionFollowsVirtualTimeTimesPitch) {
    const PositionCase c = GetParam();
    TestHarness h;
    auto& source = h.Create("speaker").AddComponent<AudioSource>();
    source.setClip(OneSecond(c.frequency));
    source.setPitch(c.pitch);
    source.Play();
    h.Step(c.frames);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), c.expectedTime, 1e-4);
    // Positions in samples count at the clip's own rate, not the output's: 0.1 s of a 44100 Hz
    // clip is sample 4410.
    EXPECT_NEAR(source.timeSamples(), c.expectedTime * c.frequency, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Pitches, AudioSourcePositionTest,
                         ::testing::Values(PositionCase{48000, 1.0f, 30, 0.5f},
                                           PositionCase{48000, 2.0f, 15, 0.5f},
                                           PositionCase{44100, 1.0f, 6, 0.1f},
                                           PositionCase{44100, 0.5f, 30, 0.25f}));

TEST(AudioSourceTest, EndsRewindsAndLoops) {
    TestHarness h;
    auto& once = h.Create("once").AddComponent<AudioSource>();
    auto& looped = h.Create("looped").AddComponent<AudioSource>();
    once.setClip(OneSecond(48000));
    looped.setClip(OneSecond(48000));
    looped.setLoop(true);
    once.Play();
    looped.Play();
    // One frame short of the end, which pins the stop to the 60th frame.
    h.Step(59);
    EXPECT_TRUE(once.isPlaying());
    h.Step(1);
    EXPECT_FALSE(once.isPlaying()) << "a one-second clip is over after 60 frames";
    EXPECT_EQ(once.timeSamples(), 0);
    h.Step(30);
    EXPECT_TRUE(looped.isPlaying());
    // 90 frames are 1.5 s in all, so the loop is half way through its second round.
    EXPECT_NEAR(looped.time(), 0.5f, 1e-4);
}

TEST(AudioSourceTest, SeekPauseAndStop) {
    TestHarness h;
    auto& source = h.Create("speaker").AddComponent<AudioSource>();
    source.setClip(OneSecond(44100));
    // Sample 22050 of 44100 is 0.5 s; the six frames after Play add 0.1 s, which gives the 0.6
    // below.
    source.setTimeSamples(22050);  // where the next Play starts
    source.Play();
    h.Step(6);
    EXPECT_NEAR(source.time(), 0.6f, 1e-4);
    // A seek during playback shows at once, without a step: 0.9 * 44100 = 39690.
    source.setTime(0.9f);
    EXPECT_EQ(source.timeSamples(), 39690);
    source.Pause();
    EXPECT_FALSE(source.isPlaying());
    // Only 0.1 s of the clip is left, so half a second of stepping would have run past its end had
    // the pause not held.
    h.Step(30);
    EXPECT_EQ(source.timeSamples(), 39690) << "a paused sound holds its place";
    source.UnPause();
    EXPECT_TRUE(source.isPlaying());
    // Unlike Pause, Stop gives up the position and rewinds to the start.
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.timeSamples(), 0);
}

TEST(AudioSourceTest, DeactivatingTheObjectStopsTheSound) {
    TestHarness h;
    GameObject& go = h.Create("speaker");
    auto& source = go.AddComponent<AudioSource>();
    source.setClip(OneSecond(48000));
    source.Play();
    h.Step(2);
    go.SetActive(false);
    // No step comes between, so the sound must stop within SetActive itself.
    EXPECT_FALSE(source.isPlaying());
}

TEST(AudioSourceTest, SceneFileSetsEveryField) {
    TestHarness h;
    std::string error;
    ASSERT_TRUE(h.LoadSceneFile(kSceneFile, &error)) << error;
    auto* source = GameObject::Find("Jukebox")->GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->clip(), nullptr);
    EXPECT_EQ(source->clip()->name(), "click");
    EXPECT_FLOAT_EQ(source->volume(), 0.5f);
    EXPECT_FLOAT_EQ(source->pitch(), 1.5f);
    EXPECT_TRUE(source->loop());
    EXPECT_EQ(source->outputAudioMixerGroup(), AudioMixer::FindGroupByPath("Music"));
    EXPECT_TRUE(source->isPlaying()) << "playOnAwake starts it when enabled";
    // Two seconds of stepping, to show that the source goes on by looping.
    h.Step(120);
    EXPECT_TRUE(source->isPlaying()) << "looping";
    EXPECT_FALSE(GameObject::Find("Silent")->GetComponent<AudioSource>()->isPlaying());
}

TEST(AudioSourceTest, UnknownClipOrGroupIsALoadError) {
    TestHarness h;
    std::string error;
    EXPECT_FALSE(h.LoadSceneJson(R"({ "scene": "t", "objects": [ { "name": "a", "components": [
        { "type": "AudioSource", "clip": "no_such_sound" } ] } ] })",
                                 &error));
    // The message has to carry the name that failed, so that the faulty entry can be found in a
    // scene file.
    EXPECT_NE(error.find("no_such_sound"), std::string::npos) << error;
    EXPECT_FALSE(h.LoadSceneJson(R"({ "scene": "t", "objects": [ { "name": "a", "components": [
        { "type": "AudioSource", "outputAudioMixerGroup": "Drums" } ] } ] })",
                                 &error));
    EXPECT_NE(error.find("Drums"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
