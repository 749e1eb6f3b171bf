/*
 * Binds the button on its own object once, in Awake, and tests target only when the click comes,
 * so a click with no target does nothing.
 */
#include "flow/ShowOnClick.h"

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"

namespace Brambury {

void ShowOnClick::Register() {
    engine::ComponentRegistry::Register<ShowOnClick>("ShowOnClick")
        .RequiredField("target", &ShowOnClick::target);
}

void ShowOnClick::Awake() {
    auto* button = GetComponent<engine::Button>();
    if (!button) {
        engine::Log::Warning("ShowOnClick on \"" + name() + "\" has no button to bind");
        return;
    }
    button->onClick.AddListener(*this, [this] {
        if (target) target->SetActive(true);
    });
}

}  // namespace Brambury
