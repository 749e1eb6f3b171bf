#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "flow/EventManager.h"

namespace engine {
class Text;
class Camera;
}  // namespace engine

namespace Brambury {

/// The in-run display: distance, record and lives (the lives also on the main menu).
class ScreenInfo : public engine::Component {
public:
    engine::Ref<engine::GameObject> hud;
    engine::Ref<engine::Text> distanceText;
    engine::Ref<engine::Text> maxDistanceText;
    engine::Ref<engine::Text> livesText;
    engine::Ref<engine::Text> menuLivesText;
    engine::Ref<engine::Camera> screenInfoCamera;  // not used

    void Awake() override;
    /// "GAME_STARTED": the run's texts start at 0 and the overlay shows.
    void Init();
    void UpdateDistance(float distance);
    void UpdateMaxDistance(float maxDistance);
    void UpdateLives(int lives);
    static void Register();

private:
    Callback initAction;
};

}  // namespace Brambury
