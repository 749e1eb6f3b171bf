// What a player hears, measured in the mixer's own output: the game runs headless, writing its
// sound to a WAV file as --audio-out does, and the file is read back and cut into short
// windows whose loudness shows what sounded when. A sound started during frame N is mixed from
// the start of frame N + 1, at sample N × 800 (48 kHz, 1/60 s frames).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "LiveGame.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioMixerDevice.h"
#include "engine/core/Time.h"
#include "engine/input/TestPointer.h"
#include "player/GroundDetector.h"

namespace {

constexpr double kRate = engine::AudioMixerDevice::kSampleRate;

class GameSound : public testing_support::LiveGame {
protected:
    GameSound() { systems.audioOut = dir / "run.wav"; }

    /// The second of the engine clock at which sounds started in this frame begin.
    static double Now() { return static_cast<double>(engine::Time::frameCount) / 60.0; }

    /// Ends the engine (which completes the file) and reads what it wrote.
    void Finish() {
        h.reset();
        std::string error;
        sound = engine::AudioClip::LoadWav(dir / "run.wav", &error);
        ASSERT_NE(sound, nullptr) << error;
        ASSERT_EQ(sound->frequency(), kRate);
        ASSERT_EQ(sound->channels(), 2);
    }
    /// Loudness of [from, to) seconds: RMS of both channels, in dB of full scale.
    double Db(double from, double to) const {
        const int a = std::max(0, static_cast<int>(from * kRate));
        const int b = std::min(sound->samples(), static_cast<int>(to * kRate));
        double sum = 0;
        for (int i = a; i < b; ++i)
            for (int c = 0; c < 2; ++c)
                sum += sound->Sample(i, c) * sound->Sample(i, c);
        if (b <= a || sum <= 0) return -200;
        return 10 * std::log10(sum / (2.0 * (b - a)));
    }
    /// The quietest of the 50 ms windows in [from, to).
    double QuietestDb(double from, double to) const {
        double quietest = 0;
        for (double t = from; t + 0.05 <= to + 1e-9; t += 0.05)
            quietest = std::min(quietest, Db(t, t + 0.05));
        return quietest;
    }
    /// A sound begins at `at`, to the frame: loud in the 30 ms from it, silence in the 200 ms
    /// before it.
    ::testing::AssertionResult StartsAt(double at, const char* what) const {
        const double before = Db(at - 0.2, at), after = Db(at, at + 0.03);
        if (after > -40 && before < -70) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << " at " << at << " s: " << before
                                             << " dB before, " << after << " dB after";
    }

    /// Presses on the cat, pulls back by `pull` and holds it for 0.8 s (the crouch sounds and
    /// dies away); returns the second at which the crouch reached its sound's mark.
    double Aim(engine::Vec2 pull) {
        PressAndPull(pull);
        double crouched = -1;
        for (int i = 0; i < 48; ++i) {
            Step();
            const auto state = CatAnimator().GetCurrentAnimatorStateInfo(0);
            if (crouched < 0 && state.IsName("prep_jump") && state.normalizedTime >= 0.1f)
                crouched = Now();
        }
        return crouched;
    }
    void Release() {
        engine::TestPointer::Up();
        Step();
    }
    engine::Animator& CatAnimator() { return *Cat().GetComponent<engine::Animator>(); }
    /// Steps until the cat's feet touch something, at most `seconds`; true when they did.
    bool UntilLanded(double seconds) {
        auto* feet = scene().Find("Player/Feet")->GetComponent<Brambury::GroundDetector>();
        bool left = false;
        return Until(
            [&] {
                left = left || feet->falling;
                return left && !feet->falling;
            },
            seconds);
    }
    bool UntilDead(double seconds) {
        return Until([&] { return CatAnimator().GetCurrentAnimatorStateInfo(0).IsName("death"); },
                     seconds);
    }

    engine::AudioClipPtr sound;
};

// The seed's first room: a launch that lands on the next piece, then one into a deadly one.
constexpr uint32_t kSeed = 5;
constexpr engine::Vec2 kToTheNextPiece{1.2f, 1.6f};
constexpr engine::Vec2 kToTheDeadlyPiece{1.1f, 1.8f};

}  // namespace

TEST_F(GameSound, WithTheMusicOffEveryActionIsHeardAtItsMoment) {
    engine::Preferences::SetFloat("MusicVolume", 0);
    LoadGame(kSeed);
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    const double menu = Now();
    Seconds(1);
    Click("BtnStart");
    const double click = Now();  // the click came in the frame Click stepped
    Seconds(3.2);
    ASSERT_TRUE(Controller().inputEnabled);
    Seconds(0.5);

    const double crouch = Aim(kToTheNextPiece);
    ASSERT_GT(crouch, 0) << "the cat crouched";
    Release();
    const double launch = Now();
    ASSERT_TRUE(UntilLanded(3)) << "the first launch lands";
    const double landing = Now();
    Seconds(1.5);

    Aim(kToTheDeadlyPiece);
    Release();
    ASSERT_TRUE(UntilDead(4)) << "the second launch ends on a deadly surface";
    const double death = Now();
    ASSERT_TRUE(Until([&] { return Shown("UI/VictoryScreen"); }, 1.5)) << "a new record";
    const double record = Now();
    Seconds(1);
    Finish();

    EXPECT_LT(Db(0, click), -120) << "the music is off: silence from the start to the click";
    EXPECT_LT(menu, click - 0.9);
    EXPECT_TRUE(StartsAt(click, "the start click"));
    EXPECT_GT(Db(click + 0.3, click + 1.2), -45) << "the camera's whoosh follows the click";
    EXPECT_TRUE(StartsAt(crouch, "the crouch"));
    EXPECT_TRUE(StartsAt(launch, "the launch"));
    // The feet touch at most a physics step before the body, whose contact thuds.
    EXPECT_TRUE(StartsAt(landing, "the landing"));
    // The body's thud may come a physics step before the death state, which the deadly
    // piece's own collider decides.
    EXPECT_TRUE(StartsAt(death, "the deadly touch") ||
                StartsAt(death - 1.0 / 60, "the deadly touch"));
    EXPECT_GT(Db(death + 0.1, death + 0.9), -40) << "the death sound goes on";
    EXPECT_GT(Db(record, record + 0.5), -40) << "the record's fanfare plays over the duck";
}

// With the music on: music from the first second of the menu, and the record screen's duck: the
// fanfare plays over it, and the music comes back in the 3 s after it.
TEST_F(GameSound, TheMusicPlaysFromTheMenuAndTheRecordFanfareDucksIt) {
    LoadGame(kSeed);
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    const double menu = Now();
    Seconds(1);
    Click("BtnStart");
    Seconds(3.7);
    Aim(kToTheNextPiece);
    Release();
    ASSERT_TRUE(UntilLanded(3));
    Seconds(1.5);
    Aim(kToTheDeadlyPiece);
    Release();
    ASSERT_TRUE(UntilDead(4));
    const double beforeDeath = Now() - 0.02;
    ASSERT_TRUE(Until([&] { return Shown("UI/VictoryScreen"); }, 1.5));
    const double record = Now();
    float ducked = 0;
    engine::AudioMixer::Main().GetFloat("MainVolume", ducked);
    EXPECT_FLOAT_EQ(ducked, -20);
    // The fanfare plays out; the mix comes back over the next 3 s.
    ASSERT_TRUE(Until(
        [&] {
            float db = 0;
            engine::AudioMixer::Main().GetFloat("MainVolume", db);
            return db > -20;
        },
        5));
    const double back = Now() - 1.0 / 60;
    Seconds(4);
    Finish();

    EXPECT_GT(QuietestDb(menu, menu + 1), -50) << "music throughout the menu's first second";
    const double music = Db(beforeDeath - 1, beforeDeath);
    EXPECT_GT(music, -35) << "the music before the end of the run";
    EXPECT_GT(back - record, 3.0) << "the fanfare lasts";
    const double justAfter = Db(back + 0.05, back + 0.35);
    const double later = Db(back + 3.2, back + 3.7);
    EXPECT_LT(justAfter, later - 10) << "still ducked as the fanfare ends";
    EXPECT_NEAR(later, music, 6) << "the music back at its level";
    EXPECT_GT(Db(back + 1.2, back + 1.5), justAfter + 3) << "on its way back";
}

namespace {

// The game's program, headless in a fresh folder; its exit status.
int RunBrambury(const std::filesystem::path& folder, const std::string& args) {
    const std::string command = std::string(BRAMBURY_BIN_DIR) +
                                "/brambury --headless --data-dir '" + (folder / "data").string() +
                                "' --log '" + (folder / "log.txt").string() + "' " + args +
                                " 2>/dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The program's --audio-out: every frame's sound, on the engine clock, the same for the same seed
// and script.
TEST(GameSoundOut, TheProgramWritesItsSoundTheSameForTheSameSeedAndScript) {
    testing_support::TempFolder root;
    {
        std::ofstream script(root / "script.txt");
        script << "at 2.5 click BtnStart\n";
    }
    const std::string args =
        "--frames 300 --seed 3 --script '" + (root / "script.txt").string() + "' --audio-out ";
    for (const char* run : {"a", "b"}) {
        std::filesystem::create_directories(root / run);
        ASSERT_EQ(RunBrambury(root / run, args + "'" + (root / run / "run.wav").string() + "'"), 0);
    }
    std::string error;
    const engine::AudioClipPtr sound = engine::AudioClip::LoadWav(root / "a" / "run.wav", &error);
    ASSERT_NE(sound, nullptr) << error;
    EXPECT_EQ(sound->samples(), 300 * 800) << "800 samples a frame";
    double sum = 0;
    for (int i = 0; i < 48000 * 2; ++i)
        sum += sound->Sample(i, 0) * sound->Sample(i, 0);
    EXPECT_GT(10 * std::log10(sum / (48000 * 2)), -45) << "the music of the first two seconds";
    EXPECT_EQ(Contents(root / "a" / "run.wav"), Contents(root / "b" / "run.wav"));
}

TEST(GameSoundOut, AFileThatCannotBeWrittenStopsTheStartWithAMessage) {
    testing_support::TempFolder root;
    EXPECT_EQ(RunBrambury(root, "--frames 10 --audio-out '" +
                                    (root / "no" / "such" / "x.wav").string() + "'"),
              1);
    EXPECT_NE(Contents(root / "log.txt").find("cannot write the sound"), std::string::npos)
        << Contents(root / "log.txt");
}
