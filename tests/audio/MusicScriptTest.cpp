#include "audio/MusicScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSettings.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

using Brambury::MusicScript;

namespace {

constexpr int kRate = MusicScript::kSamplesPerSecond;

// A clip of its own at 44.1 kHz, the rate the chunk seek counts with.
void RegisterClip(const std::string& name, double seconds) {
    engine::AudioClip::Register(engine::AudioClip::Create(
        name, kRate, 1, std::vector<float>(static_cast<size_t>(seconds * kRate), 0.1f)));
}

std::string MusicScene(const std::string& clip, int chunkSize, int chunkRepeat) {
    return R"({"scene": "Music", "objects": [{"name": "Music", "components": [
        {"type": "AudioSource", "clip": ")" +
           clip + R"("}, {"type": "MusicScript", "chunkSize": )" + std::to_string(chunkSize) +
           R"(, "chunkRepeat": )" + std::to_string(chunkRepeat) + "}]}]}";
}

class MusicScriptTest : public ::testing::Test {
protected:
    void SetUp() override { Brambury::RegisterGameComponents(); }
    void TearDown() override { engine::Time::timeScale = 1; }
    // A fresh engine playing `clip` with a MusicScript.
    ::testing::AssertionResult Load(const std::string& clip, int chunkSize, int chunkRepeat) {
        h.reset();
        h = std::make_unique<engine::testing::TestHarness>();
        std::string error;
        if (!h->LoadSceneJson(MusicScene(clip, chunkSize, chunkRepeat), &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    MusicScript& Script() { return *h->scene().Find("Music")->GetComponent<MusicScript>(); }
    engine::AudioSource& Source() {
        return *h->scene().Find("Music")->GetComponent<engine::AudioSource>();
    }

    struct Change {
        int chunk;       // as logged
        double dspTime;  // when the frame logged it
        int position;    // where the piece went on from
    };
    // Steps `seconds` and notes every "Changing chunk: N".
    std::vector<Change> Run(double seconds) {
        std::vector<Change> changes;
        for (int i = 0; i < seconds * 60; ++i) {
            engine::Log::ClearRing();
            h->Step();
            for (const auto& e : engine::Log::Ring())
                if (e.message.rfind("Changing chunk: ", 0) == 0)
                    changes.push_back({std::stoi(e.message.substr(16)),
                                       engine::AudioSettings::dspTime(), Source().timeSamples()});
        }
        return changes;
    }
    std::unique_ptr<engine::testing::TestHarness> h;
};

}  // namespace

TEST_F(MusicScriptTest, TheLastChunkIsTheClipsLengthInChunksRoundedHalfToEven) {
    struct Case {
        double seconds;
        int maxChunk;
    };
    for (const Case c : {Case{62, 3}, Case{37.5, 1}, Case{52.5, 3}}) {
        SCOPED_TRACE(c.seconds);
        const std::string name = "chunks_" + std::to_string(static_cast<int>(c.seconds * 10));
        RegisterClip(name, c.seconds);
        ASSERT_TRUE(Load(name, 15, 2));
        EXPECT_EQ(Script().maxChunk, c.maxChunk);
        EXPECT_EQ(Script().currentChunk, 1);
        EXPECT_TRUE(Source().isPlaying()) << "the piece starts when the component is created";
    }
    EXPECT_EQ(MusicScript::LastChunk(2.5f * 15, 15), 1);  // 2.5 -> 2
    EXPECT_EQ(MusicScript::LastChunk(3.5f * 15, 15), 3);  // 3.5 -> 4
}

// Chunks of a second: the opening once, each chunk three times, the last for good; every change
// a chunk's length of the mixer's time after the one before, also with the game paused.
TEST_F(MusicScriptTest, EachChunkPlaysChunkRepeatTimesOnTheMixersClock) {
    for (const float timeScale : {1.0f, 0.0f}) {
        SCOPED_TRACE(timeScale);
        RegisterClip("chunks_five", 5);
        ASSERT_TRUE(Load("chunks_five", 1, 3));
        ASSERT_EQ(Script().maxChunk, 4);
        engine::Time::timeScale = timeScale;
        const double start = engine::AudioSettings::dspTime();
        const std::vector<Change> changes = Run(15.5);
        const std::vector<int> expected = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4};
        ASSERT_GE(changes.size(), expected.size());
        double last = start;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(changes[i].chunk, expected[i]) << i;
            const double gap = changes[i].dspTime - last;
            EXPECT_GE(gap, 1.0 - 1e-9) << i;
            EXPECT_LT(gap, 1.0 + 2.0 / 60) << i;
            // The seek takes effect for the next frame's mix.
            EXPECT_EQ(changes[i].position, expected[i] * kRate) << i;
            last = changes[i].dspTime;
        }
    }
}

// A last chunk shorter than a chunk (3.5 s in chunks of 1: the last is [3, 3.5)) runs out
// before the timer does; it loops as soon as it has played, instead of leaving silence.
TEST_F(MusicScriptTest, AShortLastChunkLoopsWhenItRunsOut) {
    RegisterClip("chunks_three_and_a_half", 3.5);
    ASSERT_TRUE(Load("chunks_three_and_a_half", 1, 1));
    ASSERT_EQ(Script().maxChunk, 3);
    std::vector<Change> changes = Run(3.3);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes.back().chunk, 3);
    int silentFrames = 0, longestSilence = 0;
    std::vector<double> lastChunkStarts;
    for (int i = 0; i < 4 * 60; ++i) {
        engine::Log::ClearRing();
        h->Step();
        if (engine::Log::RingContains("Changing chunk: 3"))
            lastChunkStarts.push_back(engine::AudioSettings::dspTime());
        silentFrames = Source().isPlaying() ? 0 : silentFrames + 1;
        longestSilence = std::max(longestSilence, silentFrames);
    }
    EXPECT_LE(longestSilence, 1) << "the music goes on";
    ASSERT_GE(lastChunkStarts.size(), 6u);
    for (size_t i = 1; i < lastChunkStarts.size(); ++i)
        EXPECT_NEAR(lastChunkStarts[i] - lastChunkStarts[i - 1], 0.5, 2.0 / 60) << i;
}
