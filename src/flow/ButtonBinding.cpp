/*
 * Connects a button's click to an operation looked up by name. Awake adds one listener, which
 * builds an AnimationEvent from the argument and sends it to the target.
 */
#include "flow/ButtonBinding.h"

#include <cstdlib>

#include "engine/anim/AnimationEvents.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"

namespace Brambury {

void ButtonBinding::Register() {
    engine::ComponentRegistry::Register<ButtonBinding>("ButtonBinding")
        .RequiredField("target", &ButtonBinding::target)
        .RequiredField("operation", &ButtonBinding::operation)
        .Field("argument", &ButtonBinding::argument);
}

void ButtonBinding::Awake() {
    auto* button = GetComponent<engine::Button>();
    if (!button) {
        engine::Log::Warning("ButtonBinding on \"" + name() + "\" has no button to bind");
        return;
    }
    // Only warns; the listener is still added.
    if (!engine::AnimationEvents::Exists(operation))
        engine::Log::Warning("ButtonBinding on \"" + name() + "\": no operation \"" + operation +
                             "\"");
    // The fields are read at each click through `this`, so changes made after Awake take effect.
    button->onClick.AddListener(*this, [this] {
        if (!target) return;
        engine::AnimationEvent call;
        call.operation = operation;
        call.stringParameter = argument;
        // The argument "12.5" is sent as 12.5 and as the integer 12; text that is no number gives
        // 0 for both.
        call.floatParameter = static_cast<float>(std::atof(argument.c_str()));
        call.intParameter = std::atoi(argument.c_str());
        engine::AnimationEvents::Send(*target, call);
    });
}

}  // namespace Brambury
