#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {

class Toggle;

/// Keeps at most one of its toggles on (the language flags): turning one on turns the others
/// off. Toggles join it while they are enabled.
class ToggleGroup : public Component {
public:
    static void Register();

    /// Whether clicking the toggle that is on may turn it off (leaving none on).
    bool allowSwitchOff = false;

    /// The enabled toggle that is on, or null.
    Toggle* ActiveToggle() const;
    bool AnyTogglesOn() const { return ActiveToggle() != nullptr; }

    // Called by Toggle.
    void Add(Toggle& toggle);
    void Remove(Toggle& toggle);
    /// `toggle` turned on: the others turn off (their listeners are told when `notify`).
    void NotifyToggleOn(Toggle& toggle, bool notify);

private:
    std::vector<Ref<Toggle>> toggles_;
};

}  // namespace engine
