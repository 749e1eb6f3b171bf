/*
 * Checks that sounds described in JSON come out as the samples they describe. SoundSynth renders
 * single tones and MusicSequencer renders songs built from instruments and patterns; both return a
 * clip, or null with an error text that points at the bad entry. The first tests run over the
 * game's own sound and node files, the rest over small descriptions whose length, frequency or
 * level can be worked out by hand and measured in the samples. Rendering alone needs no engine, so
 * a TestHarness appears only where clips or nodes are looked up by name.
 */
#include "engine/audio/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioNodes.h"
#include "engine/audio/MusicSequencer.h"
#include "engine/testing/TestHarness.h"

namespace engine {
namespace {

// The asset directory is a macro that the build must define. A missing or malformed file makes
// parse throw, which fails the calling test.
nlohmann::json ReadAsset(const std::string& file) {
    std::ifstream in(std::string(BRAMBURY_ASSETS_DIR) + "/audio/" + file);
    return nlohmann::json::parse(in);
}

// Runs over the samples of all channels together; an empty clip gives 0.
float Peak(const AudioClip& clip) {
    float peak = 0;
    for (float s : clip.data())
        peak = std::max(peak, std::abs(s));
    return peak;
}

// Every sound the game ships renders, is audible and stays clear of clipping (the mixer clamps at
// full scale); the music lasts a few minutes before it repeats, effects are short and jingles a
// few seconds.
TEST(AudioSynthTest, EveryGameSoundRenders) {
    const nlohmann::json sounds = ReadAsset("sounds.json").at("sounds");
    ASSERT_GE(sounds.size(), 6u);
    for (const auto& [name, description] : sounds.items()) {
        std::string error;
        const AudioClipPtr clip = SoundSynth::Render(name, description, &error);
        // Fatal, since the checks below read the clip; the first sound that fails to render ends
        // the test.
        ASSERT_NE(clip, nullptr) << name << ": " << error;
        EXPECT_GT(clip->samples(), 0) << name;
        EXPECT_GT(Peak(*clip), 0.05f) << name << " is silent";
        EXPECT_LT(Peak(*clip), 0.9f) << name << " comes too close to clipping";
        // Tested by name ahead of the sequence branch, so the music is not held to the five-second
        // limit of a jingle.
        if (name == "music") {
            EXPECT_GT(clip->length(), 150.0f);
            EXPECT_LT(clip->length(), 240.0f);
        } else if (description.contains("sequence")) {
            EXPECT_LT(clip->length(), 5.0f) << name << " is a jingle";
        } else {
            EXPECT_LT(clip->length(), 2.0f) << name << " is an effect";
        }
    }
}

TEST(AudioSynthTest, EveryNodeResolvesToSounds) {
    engine::testing::TestHarness h;
    const nlohmann::json nodes = ReadAsset("nodes.json").at("nodes");
    // This list catches a node that was dropped from the file or renamed there. The loop after it
    // cannot, as it visits just the entries that are present.
    for (const char* name :
         {"ButtonClick",    "StartButton",   "CameraMovement",  "PlopIn",         "PlopOut",
          "ReviveYesClick", "ReviveNoClick", "ReviveSwooshYes", "ReviveSwooshNo", "Launch",
          "Landing",        "Crouch",        "Shatter",         "Death",          "CatRevive",
          "NewRecord",      "DefeatShow",    "ReviveShow",      "AdStart",        "AdEnd",
          "MainMusic"})
        EXPECT_TRUE(nodes.contains(name)) << name;
    for (const auto& [name, j] : nodes.items()) {
        const AudioNodeDefinition* def = AudioNodes::Find(name);
        ASSERT_NE(def, nullptr) << name;
        for (const auto& clip : def->clips)
            EXPECT_NE(AudioClip::Load(clip), nullptr) << clip;
    }
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, ""), 0u);
}

// Made ahead, every described sound is kept, and Load hands out those same clips after.
TEST(AudioSynthTest, LoadingTheDescribedSoundsKeepsEveryOne) {
    engine::testing::TestHarness h;
    const nlohmann::json sounds = ReadAsset("sounds.json").at("sounds");
    EXPECT_EQ(AudioClip::LoadDescribed(), sounds.size());
    // At least, not exactly: clips that do not come from the descriptions may be kept as well.
    EXPECT_GE(AudioClip::keptCount(), sounds.size());
    // Taken before the loads below. If one of them had to make and keep a clip of its own, the
    // count would rise.
    const size_t kept = AudioClip::keptCount();
    for (const auto& [name, description] : sounds.items())
        EXPECT_NE(AudioClip::Load(name), nullptr) << name;
    EXPECT_EQ(AudioClip::keptCount(), kept) << "nothing left to make on first use";
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, ""), 0u);
}

TEST(AudioSynthTest, DescriptionShapesTheSound) {
    std::string error;
    const auto tone = SoundSynth::Render(
        "t",
        {{"wave", "square"},
         {"frequency", 441},
         {"duration", 0.5},
         {"envelope", {{"attack", 0}, {"decay", 0}, {"sustain", 1}, {"release", 0.1}}},
         {"volume", 0.5},
         {"sampleRate", 44100}},
        &error);
    ASSERT_NE(tone, nullptr) << error;
    EXPECT_EQ(tone->samples(), 44100 * 6 / 10);  // held 0.5 s, released over 0.1 s
    // With no attack or decay and a sustain of 1, the envelope stays at full height, so the peak
    // is the volume itself.
    EXPECT_NEAR(Peak(*tone), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(tone->data()[10], 0.5f);   // first half-period high
    EXPECT_FLOAT_EQ(tone->data()[60], -0.5f);  // second half low (100 samples a period)

    // The error gives the place in the description as a path, here the key that holds the unknown
    // wave.
    EXPECT_EQ(SoundSynth::Render("bad", {{"wave", "kazoo"}}, &error), nullptr);
    EXPECT_NE(error.find("/wave"), std::string::npos) << error;
}

TEST(AudioSynthTest, NoteNames) {
    struct Case {
        const char* note;
        float hz;
    };
    // Pitches are counted in equal semitones from A4 = 440 Hz: Bb3 lies 11 below, 440 * 2^(-11/12)
    // = 233.08. The last two are not valid notes, one for its letter and one for its missing
    // octave, and give 0.
    for (const Case& c :
         {Case{"A4", 440.0f}, Case{"A5", 880.0f}, Case{"C4", 261.626f}, Case{"C#5", 554.365f},
          Case{"Bb3", 233.082f}, Case{"E2", 82.407f}, Case{"H4", 0.0f}, Case{"C", 0.0f}})
        EXPECT_NEAR(MusicSequencer::NoteFrequency(c.note), c.hz, 0.01f) << c.note;
}

TEST(AudioSynthTest, SequenceLastsItsBeats) {
    // At 120 beats a minute and 8000 samples a second a beat is 4000 samples. The notes add up to
    // 1 + 1 + 0.5 + 1.5 = 4 beats, exactly the pattern's length, and the song plays it twice.
    const nlohmann::json seq = {
        {"sampleRate", 8000},
        {"tempo", 120},
        {"instruments", {{"beep", {{"wave", "sine"}, {"volume", 0.5}}}}},
        {"patterns", {{"P", {{"beats", 4}, {"beep", "C4:1 R:1 E4:0.5 G4:1.5"}}}}},
        {"song", {"P", "P"}}};
    std::string error;
    const auto clip = MusicSequencer::Render("seq", seq, &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->samples(), 8 * 4000);  // 8 beats at half a second
    nlohmann::json tooLong = seq;
    // Five beats of notes in a pattern of four must be refused, not cut short or allowed to
    // lengthen the pattern.
    tooLong["patterns"]["P"]["beep"] = "C4:3 C4:2";
    EXPECT_EQ(MusicSequencer::Render("seq", tooLong, &error), nullptr);
    EXPECT_NE(error.find("/patterns/P/beep"), std::string::npos) << error;
}

// Frequency from rising zero crossings over a stretch of samples.
double MeasuredHz(const std::vector<float>& s, int rate, size_t from, size_t to) {
    int crossings = 0;
    size_t first = 0, last = 0;
    // Starts one past from because each step looks back at the sample before; to is exclusive and
    // must not exceed the size.
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    // Only whole periods between the first and last crossing count, so the cut-off ones at either
    // end do not skew the result. Ten crossings 100 samples apart span 900 samples: 9 * 44100 /
    // 900 = 441 Hz. Fewer than two crossings hold no period and give 0.
    return crossings < 2 ? 0 : (crossings - 1) * rate / static_cast<double>(last - first);
}

// Root mean square of one channel. The bounds count frames, stride is the number of channels and
// offset picks one: with stride 2 and offset 1, frame 8000 is read from s[16001]. An empty range
// gives 0.
double Rms(const std::vector<float>& s, size_t from, size_t to, size_t stride = 1,
           size_t offset = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to; ++i, ++n) {
        const float v = s[i * stride + offset];
        sum += v * v;
    }
    return n ? std::sqrt(sum / n) : 0;
}

AudioClipPtr RenderOrFail(const nlohmann::json& d) {
    std::string error;
    AudioClipPtr clip = SoundSynth::Render("t", d, &error);
    // ASSERT_NE would return without a value, which a function returning a clip does not allow.
    // The dumped description tells which of a test's renders failed.
    EXPECT_NE(clip, nullptr) << error << "\n" << d.dump();
    return clip;
}

// A plain base tone whose keys the caller can replace or extend. At 441 Hz and 44100 samples a
// second one period is exactly 100 samples.
nlohmann::json Tone(nlohmann::json extra) {
    nlohmann::json d = {{"wave", "sine"},
                        {"frequency", 441},
                        {"duration", 1.0},
                        {"envelope", {{"attack", 0}, {"release", 0}}},
                        {"sampleRate", 44100}};
    // Replaces top-level keys whole: an envelope passed in extra would take the place of this one,
    // not merge with it.
    d.update(extra);
    return d;
}

TEST(AudioSynthTest, PitchShapers) {
    // detune, duty and vibrato as heard in the samples.
    const auto detuned = RenderOrFail(Tone({{"detune", 1200}}));
    // Detune is in cents, and 1200 of them are an octave, so 441 Hz doubles to 882.
    EXPECT_NEAR(MeasuredHz(detuned->data(), 44100, 0, 44100), 882, 2);
    const auto quarter = RenderOrFail(Tone({{"wave", "square"}, {"duty", 0.25}}));
    // A quarter duty holds the wave high for 25 of every 100 samples, so the share of positive
    // samples is the duty itself.
    const auto high = std::count_if(quarter->data().begin(), quarter->data().end(),
                                    [](float v) { return v > 0; });
    EXPECT_NEAR(high / 44100.0, 0.25, 0.01);
    const auto wobbly =
        RenderOrFail(Tone({{"duration", 2.0}, {"vibrato", {{"rate", 0.5}, {"depth", 100}}}}));
    // A quarter of a 0.5 Hz cycle in, the pitch is up a semitone; three quarters in, down one.
    EXPECT_NEAR(MeasuredHz(wobbly->data(), 44100, 44100 * 45 / 100, 44100 * 55 / 100),
                441 * std::pow(2, 1 / 12.0), 3);
    EXPECT_NEAR(MeasuredHz(wobbly->data(), 44100, 44100 * 145 / 100, 44100 * 155 / 100),
                441 / std::pow(2, 1 / 12.0), 3);
    // At a duty of 1 the square would never go low, so the value is refused.
    std::string error;
    EXPECT_EQ(SoundSynth::Render("t", Tone({{"wave", "square"}, {"duty", 1}}), &error), nullptr);
    EXPECT_NE(error.find("/duty"), std::string::npos) << error;
}

TEST(AudioSynthTest, HighPassThinsAndFmBrightens) {
    const auto plain = RenderOrFail(Tone({{"frequency", 100}}));
    const auto thinned = RenderOrFail(Tone({{"frequency", 100}, {"highpass", 2000}}));
    // The first 0.1 s is left out of both measurements, so that the filter's settling at the start
    // does not count.
    EXPECT_LT(Rms(thinned->data(), 4410, 44100), 0.1 * Rms(plain->data(), 4410, 44100));
    // Phase modulation adds partials: the same pitch, more crossings of the mean.
    const auto bell = RenderOrFail(Tone({{"fm", {{"ratio", 3.5}, {"index", 4}}}}));
    // Counts sign changes in both directions, so a plain sine gives two a period.
    auto crossings = [](const AudioClip& c) {
        int n = 0;
        for (size_t i = 1; i < c.data().size(); ++i)
            n += (c.data()[i - 1] < 0) != (c.data()[i] < 0);
        return n;
    };
    // The plain tone is at 100 Hz and the bell at 441, so the plain count is scaled by 441 / 100
    // first. About 200 crossings become 882, and the bell must have more than twice that.
    EXPECT_GT(crossings(*bell), 2 * crossings(*plain) * 441 / 100);
}

TEST(AudioSynthTest, SequenceChordsVelocityPanAndSends) {
    // At tempo 60 a beat is one second, or 8000 frames, so each beat of the pattern can be
    // measured as its own window. A gate of 1 lets a note fill its beat, and the flat envelope
    // keeps its level even.
    nlohmann::json seq = {
        {"sampleRate", 8000},
        {"tempo", 60},
        {"gate", 1.0},
        {"stereo", true},
        {"instruments",
         {{"left",
           {{"wave", "sine"},
            {"volume", 0.25},
            {"pan", -1},
            {"envelope", {{"attack", 0}, {"release", 0}}}}}}},
        {"patterns", {{"P", {{"beats", 4}, {"left", "A4:1 A4+E5:1 A4:1@0.5 R:1"}}}}},
        {"song", {"P"}}};
    auto clip = MusicSequencer::Render("seq", seq);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->channels(), 2);
    ASSERT_EQ(clip->samples(), 4 * 8000);
    const auto& d = clip->data();
    const double one = Rms(d, 0, 8000, 2, 0);
    // A sine of amplitude 0.25 has an RMS of 0.177; hard left takes all of it, 3 dB up.
    EXPECT_NEAR(one, 0.25, 0.005) << "hard left: all of it, 3 dB up";
    EXPECT_NEAR(Rms(d, 0, 8000, 2, 1), 0, 1e-4) << "nothing on the right";
    // The two notes differ in frequency, so their powers add, not their amplitudes: the level
    // rises by the square root of 2, from 0.25 to about 0.354.
    EXPECT_NEAR(Rms(d, 8000, 16000, 2, 0), one * std::sqrt(2.0), 0.005) << "two notes";
    EXPECT_NEAR(Rms(d, 16000, 24000, 2, 0), one / 2, 0.005) << "at half velocity";
    EXPECT_NEAR(Rms(d, 24000, 32000, 2, 0), 0, 1e-4) << "the rest is silent";

    // Echo repeats alternate sides; the reverb rings on after the notes and wraps to the start.
    seq["instruments"]["left"]["echo"] = 1.0;
    // A delay of one second equals one beat, so each repeat falls squarely into a measuring
    // window. The single note followed by rests leaves the later beats to the echo alone.
    seq["echo"] = {{"seconds", 1.0}, {"feedback", 0.5}, {"volume", 0.5}};
    seq["patterns"]["P"]["left"] = "A4:1 R:3";
    clip = MusicSequencer::Render("seq", seq);
    ASSERT_NE(clip, nullptr);
    // The send is the note before its pan; every fourth repeat wraps back onto the first.
    const double repeat = one / std::sqrt(2.0) * 0.5 / (1 - std::pow(0.5, 4));
    // In numbers: 0.177 before the pan, times the echo volume of 0.5, is 0.088. The repeat four
    // beats later lands on the same beat at 0.5^4 of that, and the sum of all such rounds is 0.088
    // / (1 - 0.0625) = 0.094. They add in phase because 440 Hz completes whole cycles in the four
    // seconds.
    EXPECT_NEAR(Rms(clip->data(), 8000, 16000, 2, 0), repeat, 0.002) << "first repeat, left";
    EXPECT_NEAR(Rms(clip->data(), 8000, 16000, 2, 1), 0, 1e-4);
    EXPECT_NEAR(Rms(clip->data(), 16000, 24000, 2, 1), repeat * 0.5, 0.002) << "second, right";
    // Both the echo settings and the instrument's send go, so that what is heard next comes from
    // the reverb.
    seq.erase("echo");
    seq["instruments"]["left"].erase("echo");
    seq["instruments"]["left"]["reverb"] = 1.0;
    seq["reverb"] = {{"size", 0.8}, {"volume", 1.0}};
    // The note now fills the last beat, so its tail has to cross the end of the clip.
    seq["patterns"]["P"]["left"] = "R:3 A4:1";
    clip = MusicSequencer::Render("seq", seq);
    ASSERT_NE(clip, nullptr);
    // The first beats are rests and the dry note is hard left, so sound on the right in the first
    // half second can only be the wrapped reverb.
    EXPECT_GT(Rms(clip->data(), 0, 4000, 2, 1), 0.01) << "the tail wraps round";

    seq["instruments"]["left"]["pan"] = 2;
    std::string error;
    EXPECT_EQ(MusicSequencer::Render("seq", seq, &error), nullptr);
    EXPECT_NE(error.find("/instruments/left/pan"), std::string::npos) << error;
    // A valid pan again, so that the next failure is due to the note and not to this field.
    seq["instruments"]["left"]["pan"] = 0;
    // One bad note spoils the whole chord: A4 is valid, but the render is refused rather than
    // played without H4.
    seq["patterns"]["P"]["left"] = "A4+H4:1";
    EXPECT_EQ(MusicSequencer::Render("seq", seq, &error), nullptr);
    EXPECT_NE(error.find("bad note"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
