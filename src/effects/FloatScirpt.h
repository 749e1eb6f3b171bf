#pragma once

#include "engine/scene/Component.h"

namespace Brambury {

/// Makes a physics object float up: its body's gravity scale becomes −10 (gravity pulls it up,
/// ten times as hard as it pulls other things down). A balloon under the ceiling.
class FloatScirpt : public engine::Component {
public:
    static constexpr float kGravityScale = -10;

    void Awake() override;
    static void Register();
};

}  // namespace Brambury
