/*
 * Registers the button type with the shared selectable fields and passes clicks to the listeners
 * only while it is interactable.
 */
#include "engine/ui/Button.h"

#include "engine/ui/Graphic.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace engine {

void Button::Register() {
    auto r = ComponentRegistry::Register<Button>("Button");
    RegisterSelectableFields(r);
}

void Button::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) onClick.Invoke();
}

}  // namespace engine
