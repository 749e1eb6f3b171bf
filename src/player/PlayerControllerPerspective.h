#pragma once

#include "engine/scene/Component.h"

namespace Brambury {

/// The launch controller: turns a press, a pull and a release into the cat's launch.
class PlayerControllerPerspective : public engine::Component {
public:
    /// Gates launching; off until the start-of-run camera move has finished.
    bool inputEnabled = false;
    static void Register();
};

}  // namespace Brambury
