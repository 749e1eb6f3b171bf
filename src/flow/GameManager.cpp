#include "flow/GameManager.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "flow/ConfirmationDialog.h"
#include "flow/ScreenInfo.h"

namespace Brambury {

using engine::Log;

void GameManager::Register() {
    engine::ComponentRegistry::Register<GameManager>("GameManager")
        .Field("player", &GameManager::player)
        .Field("informationDialog", &GameManager::informationDialog)
        .Field("maxDistanceMarker", &GameManager::maxDistanceMarker)
        .Field("screenInfo", &GameManager::screenInfo);
}

void GameManager::Awake() {
    engine::Time::targetFrameRate = 60;
    gameOverAction = Callback::Bind(this, &GameManager::ShowEndScreen);
    SetupGameEvents();
}

void GameManager::Start() {
    InitGame();
}

void GameManager::OnDestroy() {
    // The next scene's run controller gets a fresh store that loads again.
    GameData::DataManager::Destroy();
}

void GameManager::SetupGameEvents() {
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
    revived = false;
    postLoadDone_ = true;
    HideLoadingScreen();
    EventManager::TriggerEvent(GameEvents::GAME_MANAGER_STARTED);
}

int GameManager::GetLives() const {
    return dataManager ? dataManager->GetLives() : 0;
}

void GameManager::ShowEndScreen() {}

void GameManager::ShowInformation(const std::string& message) {
    if (!informationDialog) {
        Log::Error("No information dialog to show: " + message);
        return;
    }
    informationDialog->message = message;
    informationDialog->Show();
}

}  // namespace Brambury
