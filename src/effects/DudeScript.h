#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
}

namespace Brambury {

/// An idle figure that swaps between two poses: every two seconds the animator's "up" flips.
/// The routine runs while the figure is active (a pooled tile's figure starts again when it
/// comes back).
class DudeScript : public engine::Component {
public:
    /// Seconds between flips.
    static constexpr float kPeriod = 2.0f;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    static void Register();

private:
    engine::Routine Idle();

    engine::Ref<engine::Animator> animator;
    engine::RoutineHandle idle_;
};

}  // namespace Brambury
