#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class GameObject;
}

namespace Brambury {

/// Makes its object trail a target with a lag: one tween heads for where the target is, and is
/// re-aimed (from the follower's current place) whenever the target has moved, so a still
/// target is reached `delay` seconds after it stopped.
class Follow : public engine::Component {
public:
    /// What to follow; set in the scene or by code before the first frame (a later change is
    /// picked up at the next frame). Null: the follower stays where it is.
    engine::Ref<engine::GameObject> target;
    /// Seconds each catch-up move takes (game time); must be > 0.
    float delay = 2;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    static void Register();

private:
    void Begin();

    engine::Vec3 targetLastPos;
    engine::Tween tween;
    bool started_ = false;
};

}  // namespace Brambury
