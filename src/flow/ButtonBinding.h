#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

/// Binds the button on its object to a named operation of a component on `target` (the
/// operations components expose by name, as for animation events), so a scene file can say
/// what a button does.
class ButtonBinding : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    std::string operation;
    /// Passed to operations that take one (as string, and parsed as a number).
    std::string argument;

    void Awake() override;
    static void Register();

private:
};

}  // namespace Brambury
