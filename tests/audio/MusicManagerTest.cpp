/*
 * Checks the playlist from outside, by stepping the engine and watching the AudioSource beside the
 * MusicManager. Each Load() builds a fresh engine around a one-object scene whose playlist fields
 * the test supplies. Plays() turns what the source does frame by frame into a list of clip names,
 * which is compared with the expected order.
 */
#include "audio/MusicManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

namespace {

// The length becomes a whole number of samples: 0.1 seconds gives 4410.
void RegisterClip(const std::string& name, double seconds) {
    engine::AudioClip::Register(engine::AudioClip::Create(
        name, 44100, 1, std::vector<float>(static_cast<size_t>(seconds * 44100), 0.1f)));
}

// `fields` is pasted in as raw JSON after a comma, so it must be one or more key-value pairs
// without a trailing comma.
std::string PlaylistScene(const std::string& fields) {
    return R"({"scene": "Playlist", "objects": [{"name": "Music", "components": [
        {"type": "AudioSource"}, {"type": "MusicManager", )" +
           fields + "}]}]}";
}

class MusicManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        // Short clips let many rounds fit into a brief run: two plays of each take 0.5 seconds.
        // Each still spans several frames, which Plays() needs to notice it.
        RegisterClip("playlist_a", 0.1);
        RegisterClip("playlist_b", 0.15);
    }
    ::testing::AssertionResult Load(const std::string& fields) {
        // The old engine is destroyed before the next is built, so two never exist together.
        h.reset();
        h = std::make_unique<engine::testing::TestHarness>();
        std::string error;
        if (!h->LoadSceneJson(PlaylistScene(fields), &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    engine::AudioSource& Source() {
        return *h->scene().Find("Music")->GetComponent<engine::AudioSource>();
    }
    // The clip of every play that began during `seconds`, in order: a new clip, or the same
    // one back at its start.
    std::vector<std::string> Plays(double seconds) {
        std::vector<std::string> plays;
        engine::AudioClipPtr clip;
        int position = -1;
        for (int i = 0; i < seconds * 60; ++i) {
            h->Step();
            const engine::AudioClipPtr now = Source().isPlaying() ? Source().clip() : nullptr;
            // A repeat of the same clip shows only as the position falling back.
            if (now && (now != clip || Source().timeSamples() < position))
                plays.push_back(now->name());
            // Silent frames leave both values alone, so a play after a gap is compared with the
            // last one heard.
            if (now) {
                clip = now;
                position = Source().timeSamples();
            }
        }
        return plays;
    }
    std::unique_ptr<engine::testing::TestHarness> h;
};

}  // namespace

TEST_F(MusicManagerTest, EachClipPlaysRepeatsTimesInOrderWithoutEnd) {
    ASSERT_TRUE(Load(R"("repeats": 2, "audioClips": ["playlist_a", "playlist_b"])"));
    const std::vector<std::string> plays = Plays(2.5);
    // Without gaps 2.5 seconds would hold about 20 plays; 8 leaves room for waits between clips
    // and still covers two full rounds.
    ASSERT_GE(plays.size(), 8u);
    // i / 2 goes up every second play, so 0 and 1 expect the first clip, 2 and 3 the second, 4 and
    // 5 the first again.
    for (size_t i = 0; i < plays.size(); ++i)
        EXPECT_EQ(plays[i], (i / 2) % 2 == 0 ? "playlist_a" : "playlist_b") << i;
}

// Nothing that can play: the routine stops (and says so) instead of going round without a wait.
TEST_F(MusicManagerTest, APlaylistThatCannotPlayStops) {
    struct Case {
        const char* fields;
        const char* warning;
    };
    // An empty list and zero repeats share a warning; a list holding only null clips has entries
    // to go through and gets its own.
    const Case cases[] = {
        {R"("repeats": 2, "audioClips": [])", "nothing to play"},
        {R"("repeats": 0, "audioClips": ["playlist_a"])", "nothing to play"},
        {R"("repeats": 1, "audioClips": [null, null])", "none of its clips plays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        ASSERT_TRUE(Load(c.fields));
        h->Step(30);
        EXPECT_FALSE(Source().isPlaying());
        EXPECT_TRUE(engine::Log::RingContains(c.warning));
        // Silence alone could hide a routine that still goes round; the count for the whole engine
        // rules that out.
        EXPECT_EQ(h->engine().routines().Count(), 0u) << "the playlist's routine ended";
    }
}
