#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

/// A push button: a press and a release over it call the click listeners (when interactable).
class Button : public Selectable {
public:
    static void Register();

    /// Called once per click, during the frame's interface events.
    UiEvent<> onClick;

    void OnPointerClick(const PointerEventData&) override;
};

}  // namespace engine
