#pragma once

#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Graphic;
class ToggleGroup;

/// An on/off switch: a click flips it (in a group that allows no switching off, a click on
/// the one that is on does nothing). Its `graphic` (a check mark) is enabled while it is on.
class Toggle : public Selectable {
public:
    static void Register();

    /// Shown while on, hidden while off; may be null.
    Ref<Graphic> graphic;
    /// Toggles of one group are on one at a time; may be null.
    Ref<ToggleGroup> group;
    /// Called with the new state each time it changes.
    UiEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    /// Changes the state and calls the listeners (nothing when unchanged). Turning on a
    /// grouped toggle turns the group's others off.
    void setIsOn(bool on);
    /// Changes the state without calling the listeners (the group still updates).
    void SetIsOnWithoutNotify(bool on);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(const PointerEventData&) override;

private:
    void Set(bool on, bool notify);
    bool isOn_ = true;
};

}  // namespace engine
