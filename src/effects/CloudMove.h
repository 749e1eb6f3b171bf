#pragma once

#include "engine/scene/Component.h"
#include "engine/tween/Tween.h"

namespace Brambury {

/// A cloud drifting slowly back and forth: legs between local x = −maxMovement and
/// +maxMovement, each of a random whole number of seconds from MIN to MAX − 1 (drawn from a
/// stream of its own, so the furniture a seed gives stays the same), with the default easing.
/// A cloud right of x = 0 heads left first, any other right.
class CloudMove : public engine::Component {
public:
    static constexpr int MIN = 40;
    static constexpr int MAX = 80;
    /// Half the travel, in local units.
    float maxMovement = 4;

    void Awake() override;
    void OnDestroy() override;
    /// The local x the running leg heads for.
    float target() const { return targetPos; }
    static void Register();

private:
    void Leg();

    float targetPos = 0;
    engine::Tween tween_;
};

}  // namespace Brambury
