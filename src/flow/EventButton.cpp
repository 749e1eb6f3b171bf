#include "flow/EventButton.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "flow/EventManager.h"

namespace Brambury {

void EventButton::Register() {
    engine::ComponentRegistry::Register<EventButton>("EventButton")
        .Field("screen", &EventButton::screen)
        .Field("eventName", &EventButton::eventName);
}

void EventButton::Awake() {
    auto* button = GetComponent<engine::Button>();
    if (!button) return;
    engine::Ref<EventButton> self = this;
    button->onClick.AddListener([self] {
        if (!self) return;
        if (self->screen) self->screen->SetActive(false);
        if (!self->eventName.empty()) EventManager::TriggerEvent(self->eventName);
    });
}

}  // namespace Brambury
