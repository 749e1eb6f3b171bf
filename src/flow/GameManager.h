#pragma once

#include <array>
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "flow/EventManager.h"
#include "online/DataManager.h"
#include "platform/backend/BackendTypes.h"
#include "platform/reachability/ReachabilityChecker.h"

namespace engine {
class AudioMixerGroup;
class Image;
}  // namespace engine

namespace StageGenerator {
class RoomManager;
}

namespace Brambury {

class ConfirmationDialog;
class PlayerControllerPerspective;
class PlayerStats;
class RankingController;
class ScreenInfo;
class SettingsManager;

/// The run controller: the hub of a run, on the scene object "GameManagerFull". Its source is
/// split by concern: GameManager.cpp (start of run), GameManagerDistance.cpp,
/// GameManagerMenus.cpp, GameManagerSignIn.cpp, GameManagerEndOfRun.cpp.
class GameManager : public engine::Component {
public:
    /// The names of the game's events (one identifier differs from its value).
    struct GameEvents {
        static constexpr const char* GAME_MANAGER_STARTED = "GAME_PLAY_STARTED";
        static constexpr const char* PLAYER_STARTED = "PLAYER_STARTED";
        static constexpr const char* GAME_STARTED = "GAME_STARTED";
        static constexpr const char* GAME_OVER = "GAME_OVER";
        static constexpr const char* SHOW_LOADING_SCREEN = "SHOW_LOADING_SCREEN";
        static constexpr const char* HIDE_LOADING_SCREEN = "HIDE_LOADING_SCREEN";
    };

    /// Distance units per world unit along x.
    static constexpr float DIST_MULTIPLIER = 2.0f;

    // ---- scene fields ----
    engine::Ref<engine::GameObject> player;
    engine::Ref<StageGenerator::RoomManager> roomManager;
    engine::Ref<PlayerControllerPerspective> playerController;
    /// Record marker template (a DisplayText with a "distance_text" child).
    engine::Ref<engine::GameObject> maxDistanceMarker;
    engine::Ref<engine::GameObject> victoryScreen;
    engine::Ref<engine::GameObject> defeatScreen;
    engine::Ref<engine::GameObject> reviveScreen;
    /// Audio nodes, by name.
    std::string startButtonFx;
    std::string cameraMovementFx;
    engine::AudioMixerGroup* musicMixer = nullptr;
    engine::AudioMixerGroup* fxMixer = nullptr;
    engine::Ref<ScreenInfo> screenInfo;
    engine::Ref<SettingsManager> settingsManager;
    /// The pause button's image; whether it takes taps is switched here.
    engine::Ref<engine::Image> btnPause;
    /// The menu screens' container; stations 0, 2 and 3 add its position.
    engine::Ref<engine::GameObject> mainMenuContainer;
    engine::Ref<engine::GameObject> hud;
    engine::Ref<ConfirmationDialog> informationDialog;
    engine::Ref<RankingController> rankingController;

    // ---- state ----
    /// True from the start button until the scene reload.
    static inline bool gameStarted = false;
    /// Main menu, play, settings, leaderboard.
    static inline std::array<engine::Vec3, 4> cameraPositions{
        engine::Vec3{25, 28.88f, -20}, engine::Vec3{25, 5.5f, -11},
        engine::Vec3{4.59f, 28.88f, -21.12f}, engine::Vec3{25, 48.88f, -21.12f}};
    /// The backend player id of the last successful login; kept across scene reloads.
    static inline std::string backendPlayerId;
    float distance = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void SetupGameEvents();
    void ShowLoadingScreen();
    void HideLoadingScreen();
    void PostLoadCallback();
    int GetLives() const;
    /// Bound to the main menu's start button: the camera moves to play in 3 s.
    void StartButton();
    /// When the start move completes: follow camera and launch input on, "GAME_STARTED".
    void enableInputs();
    /// Volumes and language from the stored preferences.
    void LoadSettings();
    /// Switches on the language flag of the named language (an unknown name does nothing).
    static void SetFlag(const std::string& language);

    // Menus and settings (GameManagerMenus.cpp). The camera moves between the screens'
    // stations; a move in real time runs while the game is paused.
    /// The camera back to the main menu (station 0 and the container) in 3 s of real time.
    void HomeButton();
    /// The camera to the settings screen in 1 s of real time; `settingsBackToGame` when the
    /// pause menu opened it (leaving it then resumes the run where it stands).
    void SettingsButton(bool settingsBackToGame);
    /// Leaves the settings screen (back to the run, or to the main menu) and stores the
    /// preferences.
    void SettingsBackButton();
    /// The camera to the leaderboard in 1 s of real time, then the leaderboard opens. The flag
    /// is accepted and not used.
    void RankingButton(bool settingsBackToGame);
    void LoadRanking();
    /// Volumes (linear, from the mixer) and the current language into the preferences file.
    void SavePreferences();
    /// The settings screen was opened and not left yet.
    bool settingsOpen() const { return settingsOpen_; }
    /// The operations the menus' buttons call by name.
    static void RegisterMenuOperations();

    // Distance and record marker (GameManagerDistance.cpp).
    void UpdateDistance(float maxDistance, int lives);
    /// The player's world x in distance units.
    float GetPlayerPosition() const;
    void SetInitialPlayerPosition(float playerXposition);
    void initMaxDistanceMarker();
    void initMaxDistanceMarker(float maxDistance);
    void UpdateScreenInfo(float maxDistance, int lives);
    engine::GameObject* maxDistanceMarkerObject() const { return maxDistanceMarkerInstance.get(); }

    // Sign-in and connectivity (GameManagerSignIn.cpp).
    void InitGame();
    void FindComponents();
    void netStatusChanged(platform::ReachabilityChecker::Status status);
    void Login();
    /// The phone platform's sign-in, then the backend login with its server auth code.
    void PlatformSignIn();
    void AuthenticateUser();
    void TestLogin();
    void OnLoginSuccess(const platform::LoginResult& result);
    void OnLoginFailure(const platform::BackendError& error);
    void OnBackendError(const platform::BackendError& error);
    void LoadDataManager();
    /// The player data could not be loaded: say so, and let OK try again.
    void OnDataLoadFailed(const std::string& message);
    /// The information dialog's OK after a failure: verify the network again, which signs in
    /// again once verified.
    void RetrySignIn();

    /// Until PostLoadCallback has run there is no player data to play with.
    bool playerDataLoaded() const { return dataManager != nullptr && postLoadDone_; }

    // End of a run (GameManagerEndOfRun.cpp).
    /// The death routine for the current distance and the store's record and lives; the
    /// hazard that killed the cat runs it.
    engine::Routine GameOver();
    engine::Routine GameOver(float runDistance, float maxDistance, int lives);
    /// The end-of-run decision with the store's values ("GAME_OVER" listener).
    void ShowEndScreen();
    void ShowEndScreen(float maxDistance, int lives);
    void ShowGameOverScreen(engine::GameObject& screen);
    void ShowReviveScreen();
    void ResetGameOverScreens();
    /// Lets an end screen with an "out" state pop out before it goes (out of the pointer's
    /// reach at once); one without goes at once.
    void HideEndScreen(engine::GameObject& screen);
    /// Starts an end screen's pop-out and takes it out of the pointer's reach; false when it
    /// has no "out" state (or is not shown) and went at once. Deactivating it when the
    /// pop-out is over is the caller's part.
    static bool PopOutEndScreen(engine::GameObject& screen);
    /// Length of an end screen's pop-out, seconds of real time.
    static constexpr float END_SCREEN_OUT_SECONDS = 0.3f;
    engine::Routine DeactivateAfterPop(engine::Ref<engine::GameObject> screen);
    /// Restart from the spawn point, refilling the lives or taking one.
    void ResetPlayer(bool resetLives);
    void ResetPlayerChar(bool resetToSpawnPoint);
    engine::Routine EnableInputs();
    /// The revive on the last obstacle stood on (after a watched video).
    engine::Routine SetPlayerLastPosition();
    void SubtractLife();
    void SetRecord(float runDistance);
    /// The pause menu's restart: two lives.
    void RestartGame();
    /// The record screen's play again: like the pause menu's restart, only while more than one
    /// life is left (it costs two).
    void PlayAgainButton();
    /// Home: one life, and the whole scene again.
    void ReloadScene();
    /// A death routine is waiting (a second deadly contact must not start another).
    bool isDying() const { return dying_; }
    static void Register();

private:
    void ShowInformation(const std::string& message);

    engine::Ref<PlayerStats> playerStats;
    GameData::DataManager* dataManager = nullptr;
    engine::Ref<engine::GameObject> maxDistanceMarkerInstance;
    float initialPlayerPosition = 0;
    engine::Ref<platform::ReachabilityChecker> irv;
    Callback gameOverAction;
    bool settingsBackToGame = false;
    bool settingsOpen_ = false;
    bool revived = false;
    bool dying_ = false;
    bool postLoadDone_ = false;
    /// The start button was pressed in this scene (one press, one move).
    bool startPressed_ = false;
};

}  // namespace Brambury
