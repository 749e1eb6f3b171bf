// The run controller's menus: the camera between the main menu, the settings screen and the
// leaderboard, and the stored preferences.

#include "engine/anim/AnimationEvents.h"
#include "engine/audio/AudioNodes.h"
#include "engine/core/Time.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "flow/GameManager.h"
#include "flow/SettingsManager.h"
#include "online/RankingController.h"
#include "platform/localization/LocalizationManager.h"
#include "player/Camera2DFollow.h"
#include "player/PlayerControllerPerspective.h"

namespace Brambury {

namespace {

enum class TimeBase { Scaled, Unscaled };

/// Moves the main camera to `target` with quadratic ease-in-out; an inert tween without one.
engine::Tween MoveCamera(engine::Vec3 target, float seconds, TimeBase time) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return {};
    return engine::Tweens::Move(camera->transform(), target, seconds)
        .SetEase(engine::Ease::InOutQuad)
        .SetUpdate(time == TimeBase::Unscaled);
}

void PlayOnCamera(const std::string& node) {
    engine::AudioNodes::PlayOnMainCamera({node});
}

}  // namespace

void GameManager::RegisterMenuOperations() {
    engine::AnimationEvents::Register<GameManager>("HomeButton", &GameManager::HomeButton);
    engine::AnimationEvents::Register<GameManager>("SettingsButton", &GameManager::SettingsButton);
    engine::AnimationEvents::Register<GameManager>("SettingsBackButton",
                                                   &GameManager::SettingsBackButton);
    engine::AnimationEvents::Register<GameManager>("RankingButton", &GameManager::RankingButton);
    engine::AnimationEvents::Register<GameManager>("LoadRanking", &GameManager::LoadRanking);
    engine::AnimationEvents::Register<GameManager>("SavePreferences",
                                                   &GameManager::SavePreferences);
}

void GameManager::HomeButton() {
    engine::Vec3 target = cameraPositions[0];
    if (mainMenuContainer) target += mainMenuContainer->transform().position();
    MoveCamera(target, 3.0f, TimeBase::Unscaled);
    PlayOnCamera(startButtonFx);
    PlayOnCamera(cameraMovementFx);
}

void GameManager::SettingsButton(bool backToGame) {
    settingsBackToGame = backToGame;
    settingsOpen_ = true;
    if (backToGame && btnPause) {
        // Over the settings screen the pause button would reopen a pause menu whose resume
        // leaves the camera here with launch input off; leaving the settings shows it again.
        btnPause->gameObject().SetActive(false);
    }
    engine::Vec3 target = cameraPositions[2];
    if (mainMenuContainer) target += mainMenuContainer->transform().position();
    MoveCamera(target, 1.0f, TimeBase::Unscaled);
    PlayOnCamera(startButtonFx);
}

void GameManager::SettingsBackButton() {
    if (settingsBackToGame) {
        // The camera is not moved: the follow camera brings it back to the cat.
        if (engine::Camera* camera = engine::Camera::main())
            if (auto* follow = camera->GetComponent<Camera2DFollow>()) follow->setEnabled(true);
        if (hud) hud->SetActive(true);
        if (btnPause) btnPause->gameObject().SetActive(true);
        if (playerController) playerController->inputEnabled = true;
        engine::Time::timeScale = 1;
    } else {
        MoveCamera(cameraPositions[0], 1.0f, TimeBase::Scaled);
    }
    settingsOpen_ = false;
    SavePreferences();
}

void GameManager::RankingButton(bool /*settingsBackToGame*/) {
    engine::Vec3 target = cameraPositions[3];
    if (mainMenuContainer) target += mainMenuContainer->transform().position();
    MoveCamera(target, 1.0f, TimeBase::Unscaled).OnComplete(*this, [this] { LoadRanking(); });
    PlayOnCamera(startButtonFx);
}

void GameManager::LoadRanking() {
    if (rankingController) rankingController->Show();
}

void GameManager::SavePreferences() {
    const float music = SettingsManager::ReadMixer(musicMixer, "MusicVolume");
    const float fx = SettingsManager::ReadMixer(fxMixer, "FxVolume");
    engine::Preferences::SetFloat("MusicVolume", SettingsManager::DecibelToLinear(music));
    engine::Preferences::SetFloat("FxVolume", SettingsManager::DecibelToLinear(fx));
    if (auto* localization = platform::LocalizationManager::Current())
        engine::Preferences::SetString(platform::LocalizationManager::kPreferenceKey,
                                       localization->currentLanguage());
    // On the device at once: a phone may end the app without a quit.
    if (!engine::Preferences::File().empty()) engine::Preferences::Save();
}

}  // namespace Brambury
