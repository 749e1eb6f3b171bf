/*
 * Hooks the click of the Button on the same object: the screen is deactivated first, then the
 * event is raised, so its listeners run with that screen already off.
 */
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
    button->onClick.AddListener(*this, [this] {
        if (screen) screen->SetActive(false);
        if (!eventName.empty()) EventManager::TriggerEvent(eventName);
    });
}

}  // namespace Brambury
