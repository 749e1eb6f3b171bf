/*
 * Keeps a list of callbacks per event name and runs them when the name is raised. The static
 * operations go through instance(), which searches the scene once and then serves the cached bus.
 * Nothing is queued: a raise returns after its last listener has run.
 */
#include "flow/EventManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
// A bus whose object is being destroyed counts as gone, even while the reference to it still
// resolves.
bool IsLive(const EventManager* bus) {
    return bus && !bus->gameObject().isDestroying();
}
}  // namespace

void EventManager::Register() {
    engine::ComponentRegistry::Register<EventManager>("EventManager");
}

EventManager* EventManager::instance() {
    if (EventManager* cached = eventManager.get()) return cached;
    EventManager* found = engine::GameObject::FindObjectOfType<EventManager>();
    eventManager = found;
    if (!found) {
        engine::Log::Error(
            "There needs to be one active EventManager component on an object in the scene.");
        return nullptr;
    }
    // The static operations dereference eventDictionary unchecked, so the map must exist before
    // the bus is handed out.
    found->Init();
    return found;
}

void EventManager::Init() {
    if (!eventDictionary) eventDictionary.emplace();
}

void EventManager::StartListening(const std::string& eventName, const Callback& listener) {
    EventManager* bus = instance();
    if (!bus) return;
    (*bus->eventDictionary)[eventName].push_back(listener);
}

void EventManager::StopListening(const std::string& eventName, const Callback& listener) {
    if (!IsLive(eventManager.get())) return;
    EventManager* bus = instance();
    if (!bus) return;
    auto it = bus->eventDictionary->find(eventName);
    if (it == bus->eventDictionary->end()) return;
    auto& list = it->second;
    // Removes the last registration of the listener, as a delegate list would.
    for (auto r = list.rbegin(); r != list.rend(); ++r)
        if (*r == listener) {
            // A reverse iterator's base() lies one element further on, hence the step: in A, B, A
            // the match is index 2, and next(r).base() points at 2.
            list.erase(std::next(r).base());
            break;
        }
}

void EventManager::TriggerEvent(const std::string& eventName) {
    EventManager* bus = instance();
    if (!bus) return;
    auto it = bus->eventDictionary->find(eventName);
    if (it == bus->eventDictionary->end()) return;
    // A snapshot: listeners added by a callback are not called by this raise.
    const Event listeners = it->second;
    // A listener removed by an earlier one still runs in this raise, because the copy holds it.
    for (const Callback& c : listeners)
        c.Invoke();
}

bool EventManager::HasEntry(const std::string& eventName) const {
    return eventDictionary && eventDictionary->contains(eventName);
}

bool EventManager::HasCachedInstance() {
    return static_cast<bool>(eventManager);
}

}  // namespace Brambury
