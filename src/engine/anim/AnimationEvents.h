#pragma once
// Animation events: a clip calls a named operation on the components of the animated object
// at a given time of the clip. A component type exposes its operations once, by name:
//
//   AnimationEvents::Register<PlayerAnimationEvents>("PlayJumpSound",
//                                                    &PlayerAnimationEvents::PlayJumpSound);
//
// An operation takes no argument, or one string, float, int or bool: the event's argument of
// that type is passed (an event without one passes "", 0 or 0); a bool is true for a non-zero
// int or the string "true".

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "engine/scene/Component.h"

namespace engine {

class GameObject;

/// One event of a clip.
struct AnimationEvent {
    /// Clip time in seconds (0..clip length).
    float time = 0;
    /// The registered operation's name.
    std::string operation;
    /// Arguments ("string", "float", "int" in data); the operation gets the one of its type.
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
};

class AnimationEvents {
public:
    /// Exposes `method` of T as `operation`. Registering the same name for T again replaces it.
    template <class T>
    static void Register(std::string operation, void (T::*method)()) {
        Add<T>(std::move(operation), [method](T& t, const AnimationEvent&) { (t.*method)(); });
    }
    template <class T>
    static void Register(std::string operation, void (T::*method)(float)) {
        Add<T>(std::move(operation),
               [method](T& t, const AnimationEvent& e) { (t.*method)(e.floatParameter); });
    }
    template <class T>
    static void Register(std::string operation, void (T::*method)(int)) {
        Add<T>(std::move(operation),
               [method](T& t, const AnimationEvent& e) { (t.*method)(e.intParameter); });
    }
    template <class T>
    static void Register(std::string operation, void (T::*method)(bool)) {
        Add<T>(std::move(operation), [method](T& t, const AnimationEvent& e) {
            (t.*method)(e.intParameter != 0 || e.stringParameter == "true");
        });
    }
    template <class T>
    static void Register(std::string operation, void (T::*method)(const std::string&)) {
        Add<T>(std::move(operation),
               [method](T& t, const AnimationEvent& e) { (t.*method)(e.stringParameter); });
    }
    template <class T>
    static void Register(std::string operation, void (T::*method)(std::string)) {
        Add<T>(std::move(operation),
               [method](T& t, const AnimationEvent& e) { (t.*method)(e.stringParameter); });
    }

    /// Calls the event's operation on every enabled component of `target` (in component order)
    /// whose type registered it. Returns how many were called. Must not be called while
    /// `target` is being torn down.
    static int Send(GameObject& target, const AnimationEvent& event);
    /// True when some type registered `operation`.
    static bool Exists(std::string_view operation);

private:
    using Invoke = std::function<bool(Component&, const AnimationEvent&)>;
    static void AddInvoker(std::string operation, std::type_index type, Invoke invoke);
    template <class T, class F>
    static void Add(std::string operation, F call) {
        static_assert(std::is_base_of_v<Component, T>, "operations belong to components");
        AddInvoker(std::move(operation), typeid(T), [call](Component& c, const AnimationEvent& e) {
            T* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            call(*t, e);
            return true;
        });
    }
};

}  // namespace engine
