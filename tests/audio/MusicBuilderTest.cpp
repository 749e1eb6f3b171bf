/*
 * Runs a MusicBuilder in a small scene and asks AudioNodes whether its music plays on the camera's
 * object. The fixture registers the components, the clip and the node before a test loads its
 * scene, since the scene refers to them by name. One test switches the builder off and on, the
 * other loads a scene that lacks the music field.
 */
#include "audio/MusicBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioNodes.h"
#include "engine/audio/AudioSystem.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

namespace {

const char* kScene = R"({"scene": "Builder", "objects": [
    {"name": "Music", "components": [{"type": "MusicBuilder", "mainMusic": "BuilderMusic"}]},
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})";

class MusicBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        // One second of a constant level, short enough for the 120-step wait below to run past its
        // end.
        engine::AudioClip::Register(
            engine::AudioClip::Create("builder_music", 44100, 1, std::vector<float>(44100, 0.1f)));
        engine::AudioNodeDefinition music;
        music.name = "BuilderMusic";
        // Has to match the name the clip was registered under.
        music.clips = {"builder_music"};
        music.group = "Music";
        music.loop = true;
        engine::AudioNodes::Define(music);
    }
    engine::testing::TestHarness h;
};

}  // namespace

// On the camera's object, at the scene's start and at every activation, and only once at a
// time: a looping piece started twice would play over itself.
TEST_F(MusicBuilderTest, TheMainMusicPlaysOnTheCameraEachTimeTheBuilderBecomesActive) {
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    engine::GameObject& camera = *h.scene().Find("Main Camera");
    engine::GameObject& builder = *h.scene().Find("Music");
    auto* audio = h.engine().GetSystem<engine::AudioSystem>();
    h.Step();
    EXPECT_TRUE(engine::AudioNodes::IsPlaying("BuilderMusic", camera));
    h.Step(120);
    EXPECT_TRUE(engine::AudioNodes::IsPlaying("BuilderMusic", camera)) << "it loops";
    for (int activation = 0; activation < 2; ++activation) {
        builder.SetActive(false);
        h.Step();
        // Deactivating must stop the music, or the next activation would prove nothing.
        EXPECT_FALSE(engine::AudioNodes::IsPlaying("BuilderMusic", camera));
        builder.SetActive(true);
        h.Step();
        EXPECT_TRUE(engine::AudioNodes::IsPlaying("BuilderMusic", camera));
        // IsPlaying would also hold with two copies running; the count shows that the old one is
        // gone and just one replaced it.
        EXPECT_EQ(audio->nodeCount(), 1u);
    }
}

TEST_F(MusicBuilderTest, ABuilderWithoutMusicIsASceneError) {
    std::string error;
    EXPECT_FALSE(h.LoadSceneJson(
        R"({"scene": "B", "objects": [{"name": "M", "components": [{"type": "MusicBuilder"}]}]})",
        &error));
    // The message has to name the missing field, so that a load failing for another reason doesn't
    // pass.
    EXPECT_NE(error.find("mainMusic"), std::string::npos) << error;
}
