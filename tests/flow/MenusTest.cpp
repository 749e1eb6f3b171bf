// The run controller's menus: volumes and language restored at start and stored when the
// settings are left, the camera moves between the screens, and the settings opened from the
// pause menu giving the run back.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Time.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestHarness.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "platform/localization/LocalizationManager.h"
#include "player/Camera2DFollow.h"
#include "player/PlayerControllerPerspective.h"
#include "support/TempFolder.h"

using namespace Brambury;

namespace {

// Loads a small JSON scene, presses the run controller's menu handlers directly and reads the
// outcome from the mixer, sliders, toggles, camera and preferences. A test first puts values into
// the preferences if it needs them, then calls Load(), whose single frame lets the controller
// restore them. Preferences, mixer parameters, the time scale and GameManager::gameStarted are
// shared by the whole process, so the fixture resets them around the tests. Component references
// in the JSON are scene paths, so renaming an object means changing both those paths and the
// lookups in the fixture.
const char* kScene = R"({"scene": "Menus", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Localization", "components": [{"type": "LocalizationManager"}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [25, 28.88, -20],
     "components": [{"type": "Camera"},
                    {"type": "Camera2DFollow", "enabled": false, "xOffset": 4, "target": "Player"}]},
    {"name": "Player", "position": [27, 1.2, 0]},
    {"name": "PlayerManager", "components": [{"type": "PlayerControllerPerspective", "player": "Player"}]},
    {"name": "MainMenuContainer", "position": [3, 0, 0]},
    {"name": "HUD"},
    {"name": "UI", "components": [{"type": "Canvas"}], "children": [
        {"name": "BtnPause", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]},
        {"name": "MusicVolumeSlider", "components": [{"type": "RectTransform"}, {"type": "Slider", "value": 1}]},
        {"name": "FxVolumeSlider", "components": [{"type": "RectTransform"}, {"type": "Slider", "value": 1}]},
        {"name": "Flags", "components": [{"type": "RectTransform"}, {"type": "ToggleGroup"}], "children": [
            {"name": "Toggle_BR", "components": [{"type": "RectTransform"}, {"type": "Toggle", "isOn": false, "group": "UI/Flags"},
                                                 {"type": "LanguageToggle", "language": "Portuguese"}]},
            {"name": "Toggle_US", "components": [{"type": "RectTransform"}, {"type": "Toggle", "isOn": false, "group": "UI/Flags"},
                                                 {"type": "LanguageToggle", "language": "English"}]},
            {"name": "Toggle_DE", "components": [{"type": "RectTransform"}, {"type": "Toggle", "isOn": false, "group": "UI/Flags"},
                                                 {"type": "LanguageToggle", "language": "German"}]},
            {"name": "Toggle_ES", "components": [{"type": "RectTransform"}, {"type": "Toggle", "isOn": false, "group": "UI/Flags"},
                                                 {"type": "LanguageToggle", "language": "Spanish"}]}]}]},
    {"name": "SettingsManager", "components": [{"type": "SettingsManager",
        "musicVolumeScroll": "UI/MusicVolumeSlider", "fxVolumeScroll": "UI/FxVolumeSlider",
        "musicMixer": "Music", "fxMixer": "Fx"}]},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "playerController": "PlayerManager", "btnPause": "UI/BtnPause", "mainMenuContainer": "MainMenuContainer",
        "hud": "HUD", "musicMixer": "Music", "fxMixer": "Fx", "settingsManager": "SettingsManager"}]}
]})";

// 999 matches no expected level, so a lookup that leaves db untouched fails the comparison instead
// of passing as 0 dB.
float Db(const char* parameter) {
    float db = 999;
    engine::AudioMixer::Main().GetFloat(parameter, db);
    return db;
}

class Menus : public ::testing::Test {
protected:
    // Preferences go to the temporary folder before any scene is loaded, so the restore reads this
    // test's file. gameStarted is static and would otherwise carry over from an earlier test.
    void SetUp() override {
        RegisterGameComponents();
        engine::Preferences::Open(dir / "preferences.json");
        engine::AudioMixer::Main().ResetParameters();
        engine::Time::timeScale = 1;
        GameManager::gameStarted = false;
    }
    // Runs before the members are destroyed, so the preferences file is closed while its folder
    // still exists.
    void TearDown() override {
        engine::Preferences::Close();
        engine::AudioMixer::Main().ResetParameters();
        engine::Time::timeScale = 1;
    }
    // May be called several times in one test, each time loading the scene anew. Preferences must
    // be written before the call and the time scale changed after it, because the restoring frame
    // runs in here.
    void Load() {
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        h.Step();  // the run controller restores the settings when it starts
    }
    // Looks the object up on each call, so after another Load() it gives the controller of the new
    // scene. The result is dereferenced unchecked: the name must exist in kScene.
    GameManager& Game() { return *h.scene().Find("GameManagerFull")->GetComponent<GameManager>(); }
    engine::Slider& Slider(const char* name) {
        return *h.scene().Find(std::string("UI/") + name)->GetComponent<engine::Slider>();
    }
    // Collects the names in the fixed order BR, US, DE, ES, so the result can be compared directly
    // with an expected list. An empty list means that no flag is lit.
    std::vector<std::string> FlagsOn() {
        std::vector<std::string> on;
        for (const char* flag : {"Toggle_BR", "Toggle_US", "Toggle_DE", "Toggle_ES"})
            if (h.scene()
                    .Find(std::string("UI/Flags/") + flag)
                    ->GetComponent<engine::Toggle>()
                    ->isOn())
                on.push_back(flag);
        return on;
    }
    std::string Language() { return platform::LocalizationManager::Current()->currentLanguage(); }
    engine::Vec3 CameraAt() { return engine::Camera::main()->transform().position(); }
    // Reads the file itself, not the values held in memory, to show what has reached the disk. A
    // missing file gives a null value and broken JSON a discarded one, without an exception;
    // is_object() is false for both.
    nlohmann::json StoredFile() {
        std::ifstream in(dir / "preferences.json");
        return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    }

    // Declared before the harness and therefore destroyed after it, so the folder outlasts the
    // scene.
    testing_support::TempFolder dir;
    engine::testing::TestHarness h;
};

// Compares the distance between the points with a thousandth of a unit, which leaves room for
// rounding at the end of a tween.
void ExpectNear(engine::Vec3 a, engine::Vec3 b, const std::string& what) {
    EXPECT_LT((a - b).magnitude(), 1e-3f)
        << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") instead of (" << b.x << ", "
        << b.y << ", " << b.z << ")";
}

}  // namespace

// Each case writes its preferences, loads the scene and checks that mixer, sliders, flags and
// language agree with them.
TEST_F(Menus, VolumesAndLanguageComeBackFromThePreferencesOrStartFull) {
    struct Case {
        const char* what;
        // Zero counts as a stored volume: the third case stores music 0 and expects silence, not
        // the full volume of a first start.
        float music, fx;  // < 0: nothing stored
        const char* language;
        float musicDb, fxDb;
        std::vector<std::string> flags;
        const char* shown;
    };
    // Levels follow 20 * log10(volume): 0.5 gives -6.0206 dB and 0.25 gives -12.0412 dB. Zero has
    // no logarithm, so -144 dB is expected as the floor. Without a known stored language the text
    // is English, yet no flag is lit.
    const Case cases[] = {
        {"first start", -1, -1, "", 0, 0, {}, "English"},
        {"half and a quarter, German",
         0.5f,
         0.25f,
         "German",
         -6.0206f,
         -12.0412f,
         {"Toggle_DE"},
         "German"},
        {"silence, an unknown language", 0, 1, "Klingon", -144, 0, {}, "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one preferences file, so without this the values of the previous case
        // would be restored in the next.
        engine::Preferences::DeleteAll();
        engine::AudioMixer::Main().ResetParameters();
        if (c.music >= 0) engine::Preferences::SetFloat("MusicVolume", c.music);
        if (c.fx >= 0) engine::Preferences::SetFloat("FxVolume", c.fx);
        if (*c.language)
            engine::Preferences::SetString(platform::LocalizationManager::kPreferenceKey,
                                           c.language);
        Load();
        EXPECT_NEAR(Db("MusicVolume"), c.musicDb, 1e-3f);
        EXPECT_NEAR(Db("FxVolume"), c.fxDb, 1e-3f);
        // A negative entry means nothing was stored, and the slider must then stand at 1;
        // otherwise it shows the stored value itself, not the decibels.
        EXPECT_FLOAT_EQ(Slider("MusicVolumeSlider").value(), c.music < 0 ? 1 : c.music);
        EXPECT_FLOAT_EQ(Slider("FxVolumeSlider").value(), c.fx < 0 ? 1 : c.fx);
        EXPECT_EQ(FlagsOn(), c.flags);
        EXPECT_EQ(Language(), c.shown);
    }
}

// Follows one change through both stages: heard and shown at once, written to the preferences when
// the back button is pressed.
TEST_F(Menus, ASliderAtHalfSetsMinusSixDecibelsAndLeavingTheSettingsStoresHalf) {
    Load();
    Game().SettingsButton(false);
    Slider("MusicVolumeSlider").setValue(0.5f);
    EXPECT_NEAR(Db("MusicVolume"), -6.0206f, 1e-3f) << "the mixer follows at once";
    EXPECT_FALSE(engine::Preferences::HasKey("MusicVolume")) << "stored only when left";
    h.scene().Find("UI/Flags/Toggle_ES")->GetComponent<engine::Toggle>()->setIsOn(true);
    EXPECT_EQ(Language(), "Spanish");
    EXPECT_EQ(FlagsOn(), std::vector<std::string>{"Toggle_ES"});
    // 70 frames at 60 a second outlast the one-second move to the settings, so the back button is
    // pressed with the camera at rest.
    h.Step(70);
    Game().SettingsBackButton();
    EXPECT_FALSE(Game().settingsOpen());
    // The fallback of -1 lies outside the slider range, so a missing key cannot pass for a volume.
    // The effects slider was not touched, yet its 1 is stored as well.
    EXPECT_NEAR(engine::Preferences::GetFloat("MusicVolume", -1), 0.5f, 1e-6f);
    EXPECT_NEAR(engine::Preferences::GetFloat("FxVolume", -1), 1.0f, 1e-6f);
    // On the device at once, not only when the game quits.
    const nlohmann::json file = StoredFile();
    ASSERT_TRUE(file.is_object()) << "no preferences file";
    EXPECT_NE(file.dump().find("Spanish"), std::string::npos) << file.dump();
    EXPECT_NE(file.dump().find("MusicVolume"), std::string::npos) << file.dump();
}

// Runs every move at normal speed and at time scale 0. The second run tells the time bases apart:
// a move in real time still arrives, one in game time stays at its start.
TEST_F(Menus, EachMenuMoveGoesToItsStationInItsTimeAndTimeBase) {
    struct Case {
        const char* what;
        std::function<void(GameManager&)> open;
        float seconds;
        engine::Vec3 target;
        bool realTime;
    };
    // The container stands at (3, 0, 0): the moves that add it land beside the bare stations.
    const engine::Vec3 container{3, 0, 0};
    const auto& stations = GameManager::cameraPositions;
    // The last row expects the bare station 0 while the others add the container's position, so
    // with x = 3 the two ways home end three units apart.
    const Case cases[] = {
        {"home", [](GameManager& g) { g.HomeButton(); }, 3, stations[0] + container, true},
        {"settings", [](GameManager& g) { g.SettingsButton(false); }, 1, stations[2] + container,
         true},
        {"leaderboard", [](GameManager& g) { g.RankingButton(false); }, 1, stations[3] + container,
         true},
        {"back from the settings", [](GameManager& g) { g.SettingsBackButton(); }, 1, stations[0],
         false},
    };
    for (const Case& c : cases) {
        for (const float timeScale : {1.0f, 0.0f}) {
            SCOPED_TRACE(std::string(c.what) + " at time scale " + std::to_string(timeScale));
            Load();
            // A start away from the targets makes an early arrival visible, and gives the paused
            // move an exact place to be found at.
            engine::Camera::main()->transform().setPosition({-50, -50, -30});
            engine::Time::timeScale = timeScale;
            c.open(Game());
            // Stops six frames short of the end, then goes two past it: a 3 s move is checked
            // after 174 and 182 frames, a 1 s move after 54 and 62.
            h.Step(static_cast<int>(c.seconds * 60) - 6);
            EXPECT_GT((CameraAt() - c.target).magnitude(), 1e-2f) << "there too soon";
            h.Step(8);
            if (c.realTime || timeScale == 1) {
                ExpectNear(CameraAt(), c.target, "after the move");
            } else {
                ExpectNear(CameraAt(), {-50, -50, -30}, "a move in game time waits while paused");
            }
            // The next Load() runs a frame, which would otherwise still be paused from this round.
            engine::Time::timeScale = 1;
        }
    }
}

// Passing true to SettingsButton marks the visit as coming from a paused run. The back button must
// then resume that run instead of moving the camera to the main menu.
TEST_F(Menus, SettingsFromThePauseMenuGiveTheRunBackWhereItStands) {
    Load();
    auto* camera = engine::Camera::main();
    auto* follow = camera->GetComponent<Camera2DFollow>();
    auto& input = *h.scene().Find("PlayerManager")->GetComponent<PlayerControllerPerspective>();
    engine::GameObject* hud = h.scene().Find("HUD");
    engine::GameObject* pause = h.scene().Find("UI/BtnPause");
    // What the pause menu does before it asks for the settings.
    engine::Time::timeScale = 0;
    // The follow camera has to be off, or it would compete with the move to the settings station
    // for the camera's position.
    follow->setEnabled(false);
    hud->SetActive(false);
    Game().SettingsButton(true);
    EXPECT_FALSE(pause->activeSelf()) << "no pause button over the settings screen";
    h.Step(62);
    ExpectNear(CameraAt(), GameManager::cameraPositions[2] + engine::Vec3{3, 0, 0},
               "at the settings, though paused");
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);

    // Counted after the 62 frames, when the move to the settings is over, so a new camera tween
    // started by the back button would raise the number.
    const size_t tweens = engine::TweenManager::Current().Count();
    Game().SettingsBackButton();
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
    EXPECT_TRUE(input.inputEnabled);
    EXPECT_TRUE(hud->activeSelf());
    EXPECT_TRUE(pause->activeSelf());
    EXPECT_TRUE(follow->enabled()) << "the follow camera brings it back to the cat";
    EXPECT_EQ(engine::TweenManager::Current().Count(), tweens) << "no camera move of its own";
    EXPECT_TRUE(engine::Preferences::HasKey("MusicVolume")) << "stored on the way back";
}
