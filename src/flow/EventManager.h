#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/OwnedCall.h"

namespace Brambury {

/// A bound no-argument operation of a component: an owned call whose owner is the component.
/// Two callbacks are the same when they name the same component and the same operation.
class Callback {
public:
    template <class T>
    static Callback Bind(T* target, void (T::*operation)()) {
        Callback c;
        c.call_ = {*target, [target, operation] { (target->*operation)(); }};
        c.operation_ = static_cast<void (engine::Component::*)()>(operation);
        return c;
    }
    /// Calls the operation; a callback whose component is gone does nothing.
    void Invoke() const { call_(); }
    bool operator==(const Callback& o) const {
        return call_.owner() == o.call_.owner() && operation_ == o.operation_;
    }

private:
    engine::OwnedCall<> call_;
    void (engine::Component::*operation_)() = nullptr;  // the call's identity
};

/// The scene's string-keyed publish/subscribe bus. Callers use the static operations only; the
/// bus of the loaded scene is found on first use and cached. Main thread only, no locks.
class EventManager : public engine::Component {
public:
    /// The bus of the loaded scene, or null (with an error in the log) when it has none.
    static EventManager* instance();
    /// Creates the empty name map if there is none.
    void Init();

    static void StartListening(const std::string& eventName, const Callback& listener);
    template <class T>
    static void StartListening(const std::string& eventName, T* target, void (T::*operation)()) {
        StartListening(eventName, Callback::Bind(target, operation));
    }
    /// Does nothing once the cached bus is gone (a scene being torn down); never searches.
    static void StopListening(const std::string& eventName, const Callback& listener);
    template <class T>
    static void StopListening(const std::string& eventName, T* target, void (T::*operation)()) {
        StopListening(eventName, Callback::Bind(target, operation));
    }
    /// Runs the listeners of `eventName` in registration order, on the caller's stack. Names
    /// are case-sensitive; an unknown name does nothing and creates no entry.
    static void TriggerEvent(const std::string& eventName);

    /// For tests and diagnostics: whether the map holds an entry for the name.
    bool HasEntry(const std::string& eventName) const;
    /// For tests: whether a live bus is cached (StopListening must never find one).
    static bool HasCachedInstance();

    static void Register();

private:
    using Event = std::vector<Callback>;
    std::optional<std::map<std::string, Event>> eventDictionary;
    static inline engine::Ref<EventManager> eventManager;
};

}  // namespace Brambury
