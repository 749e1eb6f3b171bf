/*
 * Bumps a box against a floor and counts how often its sound starts, to pin down when
 * PlayFxOnCollision plays. Starts() does the counting by sampling the source's position after each
 * step, and Bump() adds a push upwards before it. The tests steer the component through the static
 * start flag and by switching the box off and on.
 */
#include "audio/PlayFxOnCollision.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"

namespace {

// A box on a floor, bumped up by hand; its sound is long, so a second play would rewind it.
const char* kScene = R"({"scene": "Bumps", "objects": [
    {"name": "Floor", "components": [{"type": "BoxCollider2D", "size": [10, 1]}]},
    {"name": "Box", "position": [0, 1.5],
     "components": [{"type": "Rigidbody2D", "freezeRotation": true},
                    {"type": "BoxCollider2D", "size": [1, 1]},
                    {"type": "AudioSource", "clip": "bump_long"},
                    {"type": "PlayFxOnCollision"}]}]})";

class PlayFxOnCollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        // At 20 seconds the sound outlasts the stepping done in either test, so it doesn't end by
        // itself and a restart shows up as a rewind.
        engine::AudioClip::Register(
            engine::AudioClip::Create("bump_long", 44100, 1, std::vector<float>(44100 * 20, 0.1f)));
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        box = h.scene().Find("Box");
        // This first landing happens before a test raises the start flag, so it should not use up
        // the one play.
        h.Step(60);  // it has come to rest on the floor
    }
    // The flag is static and outlives the harness; left raised, it would let the next test's first
    // landing make a sound.
    void TearDown() override { Brambury::GameManager::gameStarted = false; }
    engine::GameObject& Box() { return *box; }
    engine::AudioSource& Sound() { return *Box().GetComponent<engine::AudioSource>(); }
    // Up off the floor and down onto it again; how often the sound started meanwhile.
    int Bump() {
        // The 1.5 seconds have to cover the whole way up and back down.
        Box().GetComponent<engine::Rigidbody2D>()->setVelocity({0, 4});
        return Starts(1.5);
    }
    // How often the sound started during `seconds`.
    int Starts(double seconds) {
        int starts = 0;
        // -1 stands for silence, so a sound already running on entry is not counted as a start.
        int position = Sound().isPlaying() ? Sound().timeSamples() : -1;
        for (int i = 0; i < seconds * 60; ++i) {
            h.Step();
            const int now = Sound().isPlaying() ? Sound().timeSamples() : -1;
            // Counts a change from silence to sound, or a position lower than in the frame before.
            if (now >= 0 && (position < 0 || now < position)) ++starts;
            position = now;
        }
        return starts;
    }
    engine::testing::TestHarness h;
    engine::Ref<engine::GameObject> box;
};

}  // namespace

TEST_F(PlayFxOnCollisionTest, NothingBeforeTheStartPress) {
    Brambury::GameManager::gameStarted = false;
    EXPECT_EQ(Bump(), 0);
    EXPECT_EQ(Bump(), 0);
    Brambury::GameManager::gameStarted = true;
    // The two silent bumps must not have spent the activation's play.
    EXPECT_EQ(Bump(), 1) << "the first contact after the start";
}

TEST_F(PlayFxOnCollisionTest, OncePerActivation) {
    Brambury::GameManager::gameStarted = true;
    // C++ doesn't fix the order of these calls, but the sum is the same whichever bump makes the
    // sound.
    EXPECT_EQ(Bump() + Bump() + Bump(), 1) << "bumped three times, played once";
    for (int activation = 0; activation < 2; ++activation) {
        Box().SetActive(false);
        h.Step();
        EXPECT_FALSE(Sound().isPlaying());
        // Lifted while inactive, so the new activation begins off the floor and its first contact
        // is a fresh landing.
        Box().transform().setPosition({0, 3, 0});
        Box().SetActive(true);
        EXPECT_EQ(Starts(1.5) + Bump() + Bump(), 1)
            << "again on the first contact of activation " << activation + 1;
    }
}
