/*
 * Keeps a graphic, a group and listeners in step with one on/off state. Clicks and both setters
 * meet in Set, which stops when nothing changes; that check also ends the calls the group makes
 * back into its other toggles. Group membership follows OnEnable and OnDisable.
 */
#include "engine/ui/Toggle.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ToggleGroup.h"

namespace engine {

void Toggle::Register() {
    auto r = ComponentRegistry::Register<Toggle>("Toggle")
                 .Field("isOn", &Toggle::isOn_)
                 .Field("graphic", &Toggle::graphic)
                 .Field("group", &Toggle::group);
    RegisterSelectableFields(r);
}

void Toggle::setIsOn(bool on) {
    Set(on, true);
}
void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) return;
    // Stored before the group and listeners are called, so they already see the new state.
    isOn_ = on;
    if (Graphic* g = graphic.get()) g->setEnabled(on);
    if (on)
        if (ToggleGroup* grp = group.get()) grp->NotifyToggleOn(*this, notify);
    if (notify) onValueChanged.Invoke(on);
}

void Toggle::Awake() {
    Selectable::Awake();
    // A state read from a scene file has not passed through Set, so the graphic is matched here,
    // without calling listeners.
    if (Graphic* g = graphic.get()) g->setEnabled(isOn_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* grp = group.get()) grp->Add(*this);
}

void Toggle::OnDisable() {
    if (ToggleGroup* grp = group.get()) grp->Remove(*this);
    Selectable::OnDisable();
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable()) return;
    if (isOn_) {
        const ToggleGroup* grp = group.get();
        if (grp && !grp->allowSwitchOff) return;
    }
    setIsOn(!isOn_);
}

}  // namespace engine
