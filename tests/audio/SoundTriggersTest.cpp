// The sound triggers on animator states, on a controller of their own (data/Resources/AudioTest)
// whose states are entered and left with Play.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioNodes.h"
#include "engine/audio/AudioSystem.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

namespace {

const char* kScene = R"({"scene": "Triggers", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Thing", "components": [{"type": "Animator", "controller": "AudioTest/states"}]}]})";

engine::EngineConfig Fixture() {
    engine::EngineConfig config;
    config.assetsDir = BRAMBURY_TESTS_DIR "/audio/data";
    return config;
}

class SoundTriggers : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        // Every effect of the fixture lasts exactly half a second (30 frames).
        engine::AudioClip::Register(engine::AudioClip::Create("test_half_second", 48000, 1,
                                                              std::vector<float>(24000, 0.1f)));
        h = std::make_unique<engine::testing::TestHarness>(Fixture());
        std::string error;
        ASSERT_TRUE(h->LoadSceneJson(kScene, &error)) << error;
        h->Step();
    }
    engine::Animator& Anim() { return *h->scene().Find("Thing")->GetComponent<engine::Animator>(); }
    engine::GameObject& Camera() { return *h->scene().Find("Main Camera"); }
    bool Playing(const char* node) { return engine::AudioNodes::IsPlaying(node, Camera()); }
    void Enter(const char* state) {
        Anim().Play(state);
        h->Step();
    }
    static float MainVolume() {
        float db = 99;
        engine::AudioMixer::Main().GetFloat("MainVolume", db);
        return db;
    }
    size_t Sounds() { return h->engine().GetSystem<engine::AudioSystem>()->nodeCount(); }
    std::unique_ptr<engine::testing::TestHarness> h;
};

}  // namespace

// A state of a tenth of a second: PlayFX is cut when it is left, PlayFXKeep plays out.
TEST_F(SoundTriggers, PlayFXEndsWithItsStateAndPlayFXKeepFinishes) {
    struct Case {
        const char* state;
        const char* node;
        bool soundsAfterTheState;
    };
    for (const Case c : {Case{"cut", "TestCut", false}, Case{"kept", "TestKept", true}}) {
        SCOPED_TRACE(c.state);
        Enter(c.state);
        EXPECT_TRUE(Playing(c.node));
        h->Step(5);
        Enter("idle");
        EXPECT_EQ(Playing(c.node), c.soundsAfterTheState);
        h->Step(22);  // 28 frames since the start
        EXPECT_EQ(Playing(c.node), c.soundsAfterTheState);
        h->Step(3);
        EXPECT_FALSE(Playing(c.node)) << "half a second is all there is";
    }
}

// The duck: at once to minGain, held while the effect plays, then 3 s (quadratic out) back to
// 0 dB. Leaving the state stops the effect, and a stopped effect brings the mix back as well.
TEST_F(SoundTriggers, PlayFXMuteMusicDucksTheMainMixUntilItsEffectEnds) {
    struct Case {
        const char* how;
        int framesInTheState;  // before "idle" is played
        int framesToTheEnd;    // from the enter to the effect's end (or stop)
    };
    for (const Case c : {Case{"played out", 40, 30}, Case{"stopped by leaving", 10, 11}}) {
        SCOPED_TRACE(c.how);
        Enter("duck");
        EXPECT_FLOAT_EQ(MainVolume(), -30);
        EXPECT_TRUE(Playing("TestDuck"));
        int frame = 1;
        for (; frame < c.framesToTheEnd; ++frame) {
            if (frame == c.framesInTheState) Anim().Play("idle");
            h->Step();
            ASSERT_FLOAT_EQ(MainVolume(), -30) << "held, frame " << frame;
        }
        if (frame == c.framesInTheState) Anim().Play("idle");
        h->Step(1 + 90);  // the restore starts with the frame after the effect's end
        EXPECT_NEAR(MainVolume(), -30 * 0.25f, 0.5f) << "halfway back: quadratic out";
        h->Step(90);
        EXPECT_FLOAT_EQ(MainVolume(), 0);
        Enter("idle");
        h->Step(10);
    }
}

// Entered again while the mix comes back: ducked again for the whole new effect.
TEST_F(SoundTriggers, ADuckDuringTheWayBackHoldsForItsOwnEffect) {
    Enter("duck");
    h->Step(30 + 60);  // played out, a second on the way back
    EXPECT_GT(MainVolume(), -30);
    Enter("idle");
    Enter("duck");
    for (int frame = 1; frame < 30; ++frame) {
        h->Step();
        ASSERT_FLOAT_EQ(MainVolume(), -30) << frame;
    }
    h->Step(200);
    EXPECT_FLOAT_EQ(MainVolume(), 0);
}

// A scene reload drops the effect's end and the restore with the old scene: the behaviour gives
// the mix back as it goes.
TEST_F(SoundTriggers, AMuteBehaviourTornDownMidDuckRestoresTheMixAtOnce) {
    Enter("duck");
    h->Step(10);
    ASSERT_FLOAT_EQ(MainVolume(), -30);
    h->engine().LoadEmptyScene();
    EXPECT_FLOAT_EQ(MainVolume(), 0);
}

// The crouch's mark, met while the state is scrubbed at speed 0 as the launch controller does.
TEST_F(SoundTriggers, PlayFXAtTimePlaysWhenTheMarkIsReachedAndAgainOnlyAfterDroppingBelowIt) {
    Anim().speed = 0;
    struct Step {
        float time;
        size_t sounds;  // effects started so far (each lasts longer than the test)
    };
    Enter("crouch");
    EXPECT_EQ(Sounds(), 0u) << "entered at 0, below the mark";
    for (const Step s : {Step{0.2f, 0}, Step{0.45f, 0}, Step{0.5f, 1}, Step{0.9f, 1}, Step{0.6f, 1},
                         Step{0.3f, 1}, Step{0.7f, 2}, Step{1.0f, 2}}) {
        Anim().Play("crouch", 0, s.time);
        h->Step();
        EXPECT_EQ(Sounds(), s.sounds) << "at " << s.time;
    }
    h->Step(40);
    Enter("idle");
    Anim().Play("crouch", 0, 0.8f);
    h->Step();
    EXPECT_EQ(Sounds(), 1u) << "entered past the mark";
}
