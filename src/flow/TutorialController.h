#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
}

namespace Brambury {

class PlayerControllerPerspective;
class PlayerStats;

/// The idle hint: when the cat stands ready to launch and the player does nothing for more
/// than TIME_LIMIT seconds, a pointing finger shows next to the cat for two seconds.
class TutorialController : public engine::Component {
public:
    /// Supplies canJump. Scene-set.
    engine::Ref<PlayerStats> playerStats;
    /// Supplies inputEnabled and the drag's force. Scene-set.
    engine::Ref<PlayerControllerPerspective> playerControllerPerspective;
    /// The hint picture: a child of this object, or moved with it. Scene-set.
    engine::Ref<engine::GameObject> finger;
    /// Idle game seconds before the hint (strictly more).
    static constexpr float TIME_LIMIT = 3.0f;

    /// Idle game seconds counted so far.
    float idleTime() const { return timeCounter; }

    /// Hides the finger.
    void Start() override;
    /// Counts idle time and starts the hint past the limit.
    void Update() override;
    static void Register();

private:
    bool PlayerIsIdle() const;
    /// Places the hint by the cat, shows it for 2 game seconds, then counts again from 0.
    engine::Routine ShowHint();

    float timeCounter = 0;
};

}  // namespace Brambury
