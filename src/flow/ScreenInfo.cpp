/*
 * Writes the figures of a run into their texts. Awake subscribes to the start event, on which Init
 * resets the distance and the record and shows the overlay; after that, callers push each new
 * value through the update methods. A text that is not assigned is skipped.
 */
#include "flow/ScreenInfo.h"

#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Text.h"
#include "flow/GameManager.h"
#include "flow/NumberText.h"

namespace Brambury {

void ScreenInfo::Register() {
    engine::ComponentRegistry::Register<ScreenInfo>("ScreenInfo")
        .Field("hud", &ScreenInfo::hud)
        .Field("distanceText", &ScreenInfo::distanceText)
        .Field("maxDistanceText", &ScreenInfo::maxDistanceText)
        .Field("livesText", &ScreenInfo::livesText)
        .Field("menuLivesText", &ScreenInfo::menuLivesText)
        .Field("screenInfoCamera", &ScreenInfo::screenInfoCamera);
}

void ScreenInfo::Awake() {
    initAction = Callback::Bind(this, &ScreenInfo::Init);
    EventManager::StartListening(GameManager::GameEvents::GAME_STARTED, initAction);
}

// The lives are not touched here: their texts keep what UpdateLives last wrote.
void ScreenInfo::Init() {
    if (distanceText) distanceText->text = "0";
    if (maxDistanceText) maxDistanceText->text = "0";
    if (hud) hud->SetActive(true);
}

void ScreenInfo::UpdateDistance(float distance) {
    // The distance is not rounded, so 12.25 shows as "12.25".
    if (distanceText) distanceText->text = NumberText(distance);
}

void ScreenInfo::UpdateMaxDistance(float maxDistance) {
    if (maxDistanceText) maxDistanceText->text = NumberText(maxDistance);
}

void ScreenInfo::UpdateLives(int lives) {
    const std::string text = std::to_string(lives);
    if (livesText) livesText->text = text;
    if (menuLivesText) menuLivesText->text = text;
}

}  // namespace Brambury
