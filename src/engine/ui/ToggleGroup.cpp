/*
 * Holds references to the joined toggles and, when one turns on, switches the others off through
 * their own setters. References that have gone null are dropped whenever a toggle joins or leaves.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Toggle.h"

namespace engine {

void ToggleGroup::Register() {
    ComponentRegistry::Register<ToggleGroup>("ToggleGroup")
        .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
}

Toggle* ToggleGroup::ActiveToggle() const {
    for (const Ref<Toggle>& t : toggles_)
        if (t && t->isOn()) return t.get();
    return nullptr;
}

void ToggleGroup::Add(Toggle& toggle) {
    std::erase_if(toggles_, [](const Ref<Toggle>& t) { return !t; });
    // Adding twice is harmless, which NotifyToggleOn relies on when it adds a toggle that has
    // usually joined already.
    if (std::find(toggles_.begin(), toggles_.end(), Ref<Toggle>(toggle)) == toggles_.end())
        toggles_.push_back(Ref<Toggle>(toggle));
}

void ToggleGroup::Remove(Toggle& toggle) {
    const Ref<Toggle> ref(toggle);
    std::erase_if(toggles_, [&](const Ref<Toggle>& t) { return !t || t == ref; });
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
    // A toggle given its group by code after it was enabled joins here.
    Add(toggle);
    // Iterates over a copy because a listener called by setIsOn may enable or disable toggles and
    // so change toggles_ during the loop.
    const std::vector<Ref<Toggle>> copy = toggles_;
    for (const Ref<Toggle>& t : copy) {
        if (!t || t.get() == &toggle || !t->isOn()) continue;
        if (notify)
            t->setIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
}

}  // namespace engine
