#pragma once

#include "engine/scene/Component.h"

namespace Brambury {

/// Sits on the cat's foot trigger and says whether it touches anything. There is no count of
/// overlapping colliders: the last enter or exit wins.
class GroundDetector : public engine::Component {
public:
    /// True while the foot trigger touches nothing (after its last event was an exit).
    bool falling = false;

    /// Any collider entering the trigger: grounded.
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    /// Any collider leaving the trigger: falling, even if another still touches it.
    void OnTriggerExit2D(engine::Collider2D& other) override;
    static void Register();
};

}  // namespace Brambury
