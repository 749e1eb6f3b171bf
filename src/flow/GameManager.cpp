/*
 * Takes the scene from load to a running game. Awake subscribes to GAME_OVER, Start applies the
 * stored settings and begins the sign-in part through InitGame, and PostLoadCallback marks the
 * player data as ready. Until then StartButton refuses; afterwards one press moves the camera, and
 * the end of that move switches on the follow camera and input and raises GAME_STARTED. The static
 * gameStarted outlives a scene load, while startPressed_ and postLoadDone_ begin anew with each
 * component.
 */
#include "flow/GameManager.h"

#include "engine/anim/AnimationEvents.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "flow/ConfirmationDialog.h"
#include "flow/ScreenInfo.h"
#include "flow/SettingsManager.h"
#include "online/RankingController.h"
#include "platform/localization/LocalizationManager.h"
#include "player/Camera2DFollow.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"
#include "stage/RoomManager.h"

namespace Brambury {

using engine::Log;

void GameManager::Register() {
    engine::ComponentRegistry::Register<GameManager>("GameManager")
        .RequiredField("player", &GameManager::player)
        .Field("roomManager", &GameManager::roomManager)
        .Field("playerController", &GameManager::playerController)
        .Field("maxDistanceMarker", &GameManager::maxDistanceMarker)
        .Field("victoryScreen", &GameManager::victoryScreen)
        .Field("defeatScreen", &GameManager::defeatScreen)
        .Field("reviveScreen", &GameManager::reviveScreen)
        .Field("startButtonFx", &GameManager::startButtonFx)
        .Field("cameraMovementFx", &GameManager::cameraMovementFx)
        .Field("musicMixer", &GameManager::musicMixer)
        .Field("fxMixer", &GameManager::fxMixer)
        .Field("screenInfo", &GameManager::screenInfo)
        .Field("settingsManager", &GameManager::settingsManager)
        .Field("btnPause", &GameManager::btnPause)
        .Field("mainMenuContainer", &GameManager::mainMenuContainer)
        .Field("hud", &GameManager::hud)
        .Field("informationDialog", &GameManager::informationDialog)
        .Field("rankingController", &GameManager::rankingController);
    // What buttons in the scene may call.
    engine::AnimationEvents::Register<GameManager>("StartButton", &GameManager::StartButton);
    engine::AnimationEvents::Register<GameManager>("RetrySignIn", &GameManager::RetrySignIn);
    engine::AnimationEvents::Register<GameManager>("RestartGame", &GameManager::RestartGame);
    engine::AnimationEvents::Register<GameManager>("ReloadScene", &GameManager::ReloadScene);
    engine::AnimationEvents::Register<GameManager>("PlayAgainButton",
                                                   &GameManager::PlayAgainButton);
    // The cast picks the overload without arguments, which reads record and lives from the data
    // store itself.
    engine::AnimationEvents::Register<GameManager>(
        "ShowEndScreen", static_cast<void (GameManager::*)()>(&GameManager::ShowEndScreen));
    RegisterMenuOperations();
}

void GameManager::Awake() {
    engine::Time::targetFrameRate = 60;
    // Must come before SetupGameEvents, which registers a copy of this callback; a default-made
    // one has no operation to run.
    gameOverAction = Callback::Bind(this, &GameManager::ShowEndScreen);
    SetupGameEvents();
}

void GameManager::Start() {
    LoadSettings();
    if (player) playerStats = player->GetComponent<PlayerStats>();
    // The button ignores taps until StartButton turns this on again, so there is no pausing from
    // the menu.
    if (btnPause) btnPause->raycastTarget = false;
    InitGame();
}

void GameManager::StartButton() {
    // Before the player data is there, there is nothing to start (and no record to place); a
    // second press during the move would start a second move and a second "GAME_STARTED".
    if (!playerDataLoaded() || startPressed_) return;
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    auto* follow = camera->GetComponent<Camera2DFollow>();
    const float xOffset = follow ? follow->xOffset : 0.0f;
    // The move ends where the follow camera will hold the cat, so it takes over without a
    // settle of its own.
    const float y = follow && follow->target ? follow->GetOffsetTarget().y : cameraPositions[1].y;
    // With the player at x 10 and an xOffset of 2, x starts as 12; without a player it is 0.
    // Without a follow camera that has a target, y falls back to the play station's 5.5.
    engine::Vec3 target{player ? player->transform().position().x + xOffset : 0.0f, y,
                        cameraPositions[1].z};
    if (mainMenuContainer) target += mainMenuContainer->transform().position();
    // Set only after a camera was found, so a press that returned early can be repeated.
    startPressed_ = true;
    engine::Tweens::Move(camera->transform(), target, 3.0f)
        .SetEase(engine::Ease::InOutQuad)
        .OnComplete(*this, [this] { enableInputs(); });
    if (!startButtonFx.empty()) engine::AudioNodes::Play(startButtonFx, camera->gameObject());
    if (!cameraMovementFx.empty()) engine::AudioNodes::Play(cameraMovementFx, camera->gameObject());
    // From here Update measures distance, although input stays off until the camera move
    // completes. ReloadScene clears the flag, since a new component would not.
    gameStarted = true;
    if (btnPause) {
        // Hidden on the menu, where it takes no taps anyway.
        btnPause->gameObject().SetActive(true);
        btnPause->raycastTarget = true;
    }
    // The check at the top guarantees a data store here; a record of 0 or less places no marker.
    initMaxDistanceMarker();
}

// The event is raised last, so its listeners find the follow camera and the player's input already
// on.
void GameManager::enableInputs() {
    if (engine::Camera* camera = engine::Camera::main())
        if (auto* follow = camera->GetComponent<Camera2DFollow>()) follow->setEnabled(true);
    if (playerController) playerController->inputEnabled = true;
    EventManager::TriggerEvent(GameEvents::GAME_STARTED);
}

void GameManager::LoadSettings() {
    // With nothing stored yet, both volumes start at 1.
    const float music = engine::Preferences::GetFloat("MusicVolume", 1);
    const float fx = engine::Preferences::GetFloat("FxVolume", 1);
    SettingsManager::SetMixerToScroll(musicMixer, "MusicVolume", music);
    SettingsManager::SetMixerToScroll(fxMixer, "FxVolume", fx);
    // The mixers are set above even without a settings screen; the sliders just show the same
    // values.
    if (settingsManager) {
        if (settingsManager->musicVolumeScroll) settingsManager->musicVolumeScroll->setValue(music);
        if (settingsManager->fxVolumeScroll) settingsManager->fxVolumeScroll->setValue(fx);
    }
    const std::string language =
        engine::Preferences::GetString(platform::LocalizationManager::kPreferenceKey, "");
    SetFlag(language);
    Log::Info(fmt::format("Settings: music {}, effects {}, language \"{}\"", music, fx, language));
}

// The name must match exactly, case included: "English" switches on "Flags/Toggle_US", while
// "english" matches no entry and changes nothing. A flag object missing from the scene is skipped.
void GameManager::SetFlag(const std::string& language) {
    static const std::pair<const char*, const char*> kFlags[] = {{"Portuguese", "Flags/Toggle_BR"},
                                                                 {"English", "Flags/Toggle_US"},
                                                                 {"German", "Flags/Toggle_DE"},
                                                                 {"Spanish", "Flags/Toggle_ES"}};
    for (const auto& [name, path] : kFlags) {
        if (language != name) continue;
        if (engine::GameObject* flag = engine::GameObject::Find(path))
            if (auto* toggle = flag->GetComponent<engine::Toggle>()) toggle->setIsOn(true);
        return;
    }
}

void GameManager::OnDestroy() {
    // The next scene's run controller gets a fresh store that loads again.
    GameData::DataManager::Destroy();
}

void GameManager::SetupGameEvents() {
    // Any raise of this name, such as an EventButton's, leads straight to ShowEndScreen() without
    // the one-second wait of the death routine.
    EventManager::StartListening(GameEvents::GAME_OVER, gameOverAction);
}

void GameManager::ShowLoadingScreen() {
    EventManager::TriggerEvent(GameEvents::SHOW_LOADING_SCREEN);
}

void GameManager::HideLoadingScreen() {
    EventManager::TriggerEvent(GameEvents::HIDE_LOADING_SCREEN);
}

void GameManager::PostLoadCallback() {
    Log::Info("FUNCIONA");
    if (engine::Camera* camera = engine::Camera::main())
        camera->transform().setPosition(cameraPositions[0]);
    // GameOver offers a revive only while this is false, so a freshly loaded game can offer one.
    revived = false;
    // Set before both events below, so listeners that ask playerDataLoaded() no longer get false
    // because of this flag.
    postLoadDone_ = true;
    HideLoadingScreen();
    // The constant's value is "GAME_PLAY_STARTED". A listener registered under the identifier's
    // own spelling would never be called.
    EventManager::TriggerEvent(GameEvents::GAME_MANAGER_STARTED);
}

// Without a data store the answer is 0, so PlayAgainButton, which needs more than one life, does
// nothing.
int GameManager::GetLives() const {
    return dataManager ? dataManager->GetLives() : 0;
}

// Meant for failures that another sign-in may cure, because OK on each message shown here runs
// RetrySignIn. The listener lasts for one showing, so it is added again on each call. Without a
// dialog the message goes to the log and no retry is offered.
void GameManager::ShowInformation(const std::string& message) {
    if (!informationDialog) {
        Log::Error("No information dialog to show: " + message);
        return;
    }
    informationDialog->message = message;
    informationDialog->Show();
    // Nothing else would try again until the network status changes, which may never happen:
    // OK verifies the network again, and a verified status signs in again.
    informationDialog->AddOkListener(*this, [this] { RetrySignIn(); });
}

}  // namespace Brambury
