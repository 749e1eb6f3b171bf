// The run controller's distance tracking and record marker.

#include <cmath>

#include "flow/DisplayText.h"
#include "flow/GameManager.h"
#include "flow/NumberText.h"
#include "flow/ScreenInfo.h"

namespace Brambury {

namespace {
// Nearest whole number, an exact half going to the even neighbour.
float RoundHalfEven(double v) {
    return static_cast<float>(std::nearbyint(v));
}
}  // namespace

void GameManager::Update() {
    if (dataManager) UpdateDistance(dataManager->userData.maxDistance, dataManager->userData.lives);
}

void GameManager::UpdateDistance(float maxDistance, int lives) {
    if (gameStarted) {
        const float r = RoundHalfEven(static_cast<double>(GetPlayerPosition()) -
                                      static_cast<double>(initialPlayerPosition));
        if (r - distance < -1) {
            // Jumped back to the spawn point: the count starts again; a run that beat the record
            // shows as the record for this one frame.
            if (distance > maxDistance) maxDistance = distance;
            distance = 0;
        } else {
            distance = r;
        }
    }
    UpdateScreenInfo(maxDistance, lives);
}

float GameManager::GetPlayerPosition() const {
    return player ? player->transform().position().x * DIST_MULTIPLIER : 0.0f;
}

void GameManager::SetInitialPlayerPosition(float playerXposition) {
    initialPlayerPosition = DIST_MULTIPLIER * playerXposition;
}

void GameManager::initMaxDistanceMarker() {
    if (dataManager) initMaxDistanceMarker(dataManager->userData.maxDistance);
}

void GameManager::initMaxDistanceMarker(float maxDistance) {
    if (maxDistance <= 0) return;
    const engine::Vec3 position{
        RoundHalfEven(static_cast<double>(maxDistance) * 0.5 + initialPlayerPosition * 0.5), 6.5f,
        0};
    if (!maxDistanceMarkerInstance) {
        if (!maxDistanceMarker) return;
        maxDistanceMarkerInstance =
            &engine::Instantiate(*maxDistanceMarker, position, engine::Quat::identity());
    }
    maxDistanceMarkerInstance->transform().setPosition(position);
    if (auto* label = maxDistanceMarkerInstance->GetComponent<DisplayText>())
        label->SetTexto(NumberText(maxDistance));
}

void GameManager::UpdateScreenInfo(float maxDistance, int lives) {
    if (!screenInfo) return;
    screenInfo->UpdateDistance(distance);
    screenInfo->UpdateMaxDistance(maxDistance);
    screenInfo->UpdateLives(lives);
}

}  // namespace Brambury
