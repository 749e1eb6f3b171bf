#pragma once

#include "engine/scene/Component.h"

namespace Brambury {

/// Gives the cat a random colour scheme.
class RandomCatColor : public engine::Component {
public:
    /// A new draw of the cat's colours.
    void RandomizeColor() {}
    static void Register();
};

}  // namespace Brambury
