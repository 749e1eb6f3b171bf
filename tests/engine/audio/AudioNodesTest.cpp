/*
 * Checks how long a named audio node plays and when its completion callback runs. A test registers
 * a clip of known length, defines a node that refers to it by name, plays the node for an owner
 * object and then steps the engine frame by frame, which is what advances the sound and delivers
 * the callback. The clip must be registered and the node defined before Play. The callback is due
 * once when the sound ends or is stopped, and not at all when the owner is destroyed.
 */
#include "engine/audio/AudioNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSettings.h"
#include "engine/audio/AudioSystem.h"
#include "engine/testing/TestHarness.h"

namespace engine {
namespace {

using testing::TestHarness;

// A silent-free clip of an exact number of frames, so its end is known to the sample.
AudioClipPtr MakeClip(const std::string& name, int frequency, int frames) {
    return AudioClip::Create(name, frequency, 1,
                             std::vector<float>(static_cast<size_t>(frames), 0.25f));
}

// Equal pitch bounds leave the node no range to vary in, so the play time follows from the clip
// length and this one pitch.
void DefineNode(const std::string& node, const std::string& clip, float pitch, bool loop = false) {
    AudioNodeDefinition def;
    def.name = node;
    def.clips = {clip};
    def.pitchMin = def.pitchMax = pitch;
    def.group = "Fx";
    def.loop = loop;
    AudioNodes::Define(def);
}

struct EndCase {
    int frequency;
    int frames;
    float pitch;
};

class AudioNodeEndTest : public ::testing::TestWithParam<EndCase> {};

// The callback comes in the first frame whose mixing reaches the clip's end: its time after the
// play lies within one frame past the exact length (frames / rate / pitch).
TEST_P(AudioNodeEndTest, CompletionFiresWhenTheClipEnds) {
    const EndCase c = GetParam();
    TestHarness h;
    AudioClip::Register(MakeClip("end_test_clip", c.frequency, c.frames));
    DefineNode("EndTest", "end_test_clip", c.pitch);
    GameObject& camera = h.Create("Main Camera");

    int calls = 0;
    double calledAt = -1;
    // Read before Play, so that the difference to calledAt spans the whole sound.
    const double startedAt = AudioSettings::dspTime();
    const AudioNodeHandle handle = AudioNodes::Play("EndTest", camera, [&] {
        ++calls;
        calledAt = AudioSettings::dspTime();
    });
    ASSERT_TRUE(handle);
    EXPECT_TRUE(AudioNodes::IsPlaying(handle));

    // 30000 frames at 48000 Hz and pitch 1 last 0.625 s, or 37.5 engine frames. The callback is
    // then due in frame 38, at about 0.633 s, less than one frame late.
    const double exact = c.frames / static_cast<double>(c.frequency) / c.pitch;
    // One output sample of slack on both bounds, for clips whose end falls right on a frame
    // boundary or is rounded to a whole sample.
    const double sample = 1.0 / AudioSettings::outputSampleRate();
    // The limit of 1000 frames ends the loop even if the callback is never called; the check after
    // it then fails.
    for (int frame = 0; frame < 1000 && calls == 0; ++frame) {
        EXPECT_TRUE(AudioNodes::IsPlaying(handle));
        h.Step();
    }
    // Fatal, because without a call calledAt is still -1 and the time checks below would mean
    // nothing.
    ASSERT_EQ(calls, 1);
    EXPECT_GE(calledAt - startedAt, exact - sample);
    EXPECT_LT(calledAt - startedAt, exact + Engine::kHeadlessFrameTime + sample);
    EXPECT_FALSE(AudioNodes::IsPlaying(handle));
    h.Step(30);
    EXPECT_EQ(calls, 1) << "one callback per play";
}

INSTANTIATE_TEST_SUITE_P(ClipsAndPitches, AudioNodeEndTest,
                         ::testing::Values(EndCase{48000, 30000, 1.0f},  // 37.5 frames
                                           EndCase{48000, 30000, 2.0f},  // half: 18.75 frames
                                           EndCase{48000, 48000, 0.5f},  // twice as long
                                           EndCase{44100, 44100, 1.0f},  // exactly 60 frames
                                           EndCase{44100, 10000, 1.5f}));

TEST(AudioNodesTest, PitchTwoHalvesThePlayTime) {
    TestHarness h;
    AudioClip::Register(MakeClip("half_test_clip", 48000, 24000));  // 0.5 s
    DefineNode("Normal", "half_test_clip", 1.0f);
    DefineNode("Fast", "half_test_clip", 2.0f);
    GameObject& owner = h.Create("owner");
    // The callbacks capture these by reference and copy the number of the frame being stepped. The
    // loop counts from 1, so 0.5 s at 60 frames a second reads as 30, and a callback that never
    // came leaves -1.
    int normalFrame = -1, fastFrame = -1, frame = 0;
    AudioNodes::Play("Normal", owner, [&] { normalFrame = frame; });
    AudioNodes::Play("Fast", owner, [&] { fastFrame = frame; });
    for (frame = 1; frame <= 40; ++frame)
        h.Step();
    EXPECT_EQ(normalFrame, 30);
    EXPECT_EQ(fastFrame, 15);
}

TEST(AudioNodesTest, CallbacksComeInTheOrderTheSoundsEnd) {
    TestHarness h;
    AudioClip::Register(MakeClip("order_long", 48000, 700));
    AudioClip::Register(MakeClip("order_short", 48000, 300));
    DefineNode("Long", "order_long", 1.0f);
    DefineNode("Short", "order_short", 1.0f);
    GameObject& owner = h.Create("owner");
    std::vector<std::string> heard;
    // Started first but over last, at sample 700 against 300, so callbacks run in starting order
    // would give the opposite result.
    AudioNodes::Play("Long", owner, [&] { heard.push_back("long"); });
    AudioNodes::Play("Short", owner, [&] { heard.push_back("short"); });
    h.Step();  // both end within the first frame's 800 samples
    EXPECT_EQ(heard, (std::vector<std::string>{"short", "long"}));
}

TEST(AudioNodesTest, OwnerGoneStopsTheSoundWithoutCallback) {
    TestHarness h;
    AudioClip::Register(MakeClip("owner_clip", 48000, 48000));
    DefineNode("OwnerTest", "owner_clip", 1.0f);
    GameObject& owner = h.Create("owner");
    int calls = 0;
    const AudioNodeHandle handle = AudioNodes::Play("OwnerTest", owner, [&] { ++calls; });
    h.Step(5);
    Destroy(owner);
    h.Step(2);
    EXPECT_FALSE(AudioNodes::IsPlaying(handle));
    // The device must have let go of the voice too, not just the handle.
    EXPECT_EQ(h.engine().GetSystem<AudioSystem>()->device().voiceCount(), 0u);
    // Two seconds, well past the point where the one-second clip would have ended by itself, so a
    // callback that was merely delayed would show.
    h.Step(120);
    EXPECT_EQ(calls, 0);
}

TEST(AudioNodesTest, StopEndsTheSoundAndRunsTheCallbackNextFrame) {
    TestHarness h;
    AudioClip::Register(MakeClip("loop_clip", 48000, 4800));
    DefineNode("Loop", "loop_clip", 1.0f, true);
    GameObject& owner = h.Create("owner");
    int calls = 0;
    const AudioNodeHandle handle = AudioNodes::Play("Loop", owner, [&] { ++calls; });
    // The clip is 0.1 s, or 6 frames, so this goes through it ten times.
    h.Step(60);  // a loop never ends on its own
    EXPECT_TRUE(AudioNodes::IsPlaying(handle));
    EXPECT_EQ(calls, 0);
    // The sound is picked by node name and owner here, not by handle. The handle is dead at once,
    // while the callback waits for the next step and so never runs inside Stop.
    AudioNodes::Stop("Loop", owner);
    EXPECT_FALSE(AudioNodes::IsPlaying(handle));
    EXPECT_EQ(calls, 0);
    h.Step();
    EXPECT_EQ(calls, 1);
}

TEST(AudioNodesTest, UnknownNodePlaysNothing) {
    TestHarness h;
    GameObject& owner = h.Create("owner");
    const AudioNodeHandle handle = AudioNodes::Play("NoSuchNode", owner, [] { FAIL(); });
    EXPECT_FALSE(handle);
    EXPECT_TRUE(Log::RingContains("no audio node NoSuchNode"));
    // Callbacks can be delivered in a later step, so a few frames must pass before it is certain
    // that FAIL() was not reached.
    h.Step(3);
}

}  // namespace
}  // namespace engine
