#pragma once
// The registry of state behaviour types, like the component registry: each type registers once
// by class name with the fields a controller file may set on it.
//
//   StateBehaviourRegistry::Register<PlaySoundOnEnter>("PlaySoundOnEnter")
//       .Field("node", &PlaySoundOnEnter::node);
//
// In a controller file a state lists them as {"type": "PlaySoundOnEnter", "node": "plop"}.
// Fields are plain values (numbers, strings, vectors, colours): a behaviour belongs to data
// shared by every animator, so it cannot refer to scene objects.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/anim/StateMachineBehaviour.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

/// A registered behaviour type: its name, a factory and its field table.
struct StateBehaviourType {
    std::string name;
    std::function<std::unique_ptr<StateMachineBehaviour>()> create;
    struct Field {
        std::string name;
        std::function<bool(StateMachineBehaviour&, const Json&, LoadContext&, const std::string&)>
            read;
    };
    std::vector<Field> fields;
};

/// Returned by Register: adds fields to the type.
template <class T>
class StateBehaviourRegistration {
public:
    explicit StateBehaviourRegistration(StateBehaviourType& type) : type_(type) {}
    /// A field the data may set, read with FieldTraits<F> (plain values only: no Ref).
    template <class F, class Base>
    StateBehaviourRegistration& Field(std::string name, F Base::*member) {
        static_assert(std::is_base_of_v<Base, T>);
        StateBehaviourType::Field f{
            std::move(name), [member](StateMachineBehaviour& b, const Json& j, LoadContext& ctx,
                                      const std::string& path) {
                return FieldTraits<F>::Read(static_cast<T&>(b).*member, j, ctx, path);
            }};
        for (auto& existing : type_.fields)
            if (existing.name == f.name) {
                existing = std::move(f);
                return *this;
            }
        type_.fields.push_back(std::move(f));
        return *this;
    }

private:
    StateBehaviourType& type_;
};

class StateBehaviourRegistry {
public:
    /// Registers T under `name` (again is harmless and keeps earlier fields).
    template <class T>
    static StateBehaviourRegistration<T> Register(std::string name) {
        static_assert(std::is_base_of_v<StateMachineBehaviour, T>);
        static_assert(std::is_default_constructible_v<T>);
        StateBehaviourType& type = Add(std::move(name));
        type.create = [] { return std::unique_ptr<StateMachineBehaviour>(std::make_unique<T>()); };
        return StateBehaviourRegistration<T>(type);
    }
    /// The type registered under `name`, or null.
    static const StateBehaviourType* Find(std::string_view name);
    /// Makes a behaviour from {"type": name, field: value, ...}; null with the error in `ctx`.
    static std::unique_ptr<StateMachineBehaviour> Create(const Json& desc, LoadContext& ctx,
                                                         const std::string& jsonPath);

private:
    static StateBehaviourType& Add(std::string name);
};

}  // namespace engine
