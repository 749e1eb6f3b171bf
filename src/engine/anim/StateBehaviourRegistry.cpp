/*
 * Keeps a process-wide table of state behaviour types by name and builds instances from JSON.
 * Register, in the header, gets its entry from Add and fills in the factory and fields; Create
 * later looks the type up, makes an instance and lets the matching field readers set it. A type
 * must therefore be registered before a description naming it is read.
 */
#include "engine/anim/StateBehaviourRegistry.h"

#include <map>
#include <nlohmann/json.hpp>

namespace engine {

namespace {
// Stable addresses: registrations keep references to their entries.
std::map<std::string, std::unique_ptr<StateBehaviourType>, std::less<>>& Types() {
    static std::map<std::string, std::unique_ptr<StateBehaviourType>, std::less<>> types;
    return types;
}
}  // namespace

StateBehaviourType& StateBehaviourRegistry::Add(std::string name) {
    // A new name gives a null slot to fill; a known one gives back its existing entry, so repeated
    // registration extends it.
    auto& slot = Types()[name];
    if (!slot) {
        slot = std::make_unique<StateBehaviourType>();
        slot->name = std::move(name);
    }
    return *slot;
}

const StateBehaviourType* StateBehaviourRegistry::Find(std::string_view name) {
    auto it = Types().find(name);
    return it == Types().end() ? nullptr : it->second.get();
}

std::unique_ptr<StateMachineBehaviour> StateBehaviourRegistry::Create(const Json& desc,
                                                                      LoadContext& ctx,
                                                                      const std::string& jsonPath) {
    if (!desc.is_object() || !desc.contains("type") || !desc["type"].is_string()) {
        ctx.Fail(jsonPath, "a state behaviour is {\"type\": \"ClassName\", ...}");
        return nullptr;
    }
    const std::string name = desc["type"].get<std::string>();
    const StateBehaviourType* type = Find(name);
    if (!type) {
        ctx.Fail(jsonPath + "/type", "no state behaviour type \"" + name + "\" is registered");
        return nullptr;
    }
    auto behaviour = type->create();
    // The description's keys drive the loop, so a field it leaves out keeps the value the
    // constructor gave it.
    for (const auto& [key, value] : desc.items()) {
        if (key == "type") continue;
        const StateBehaviourType::Field* field = nullptr;
        for (const auto& f : type->fields)
            if (f.name == key) field = &f;
        if (!field) {
            ctx.Fail(jsonPath + "/" + key, name + " has no field \"" + key + "\"");
            return nullptr;
        }
        // One bad value drops the whole instance, so callers never receive a half-set behaviour.
        if (!field->read(*behaviour, value, ctx, jsonPath + "/" + key)) return nullptr;
    }
    return behaviour;
}

}  // namespace engine
