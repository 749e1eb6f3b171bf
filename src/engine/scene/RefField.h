/*
 * Reads a Ref<T> from JSON by giving ReadObjectRef a callback that turns a game object into the
 * reference: the object itself when T is GameObject, otherwise its T component.
 */
#pragma once
// Reading Ref<T> fields from files (included by GameObject.h).

#include "engine/scene/ComponentRegistry.h"

namespace engine {

template <class T>
bool FieldTraits<Ref<T>>::Read(Ref<T>& out, const Json& j, LoadContext& ctx,
                               const std::string& path) {
    Ref<T>* target = &out;
    // The callback holds the field by address, so the field must still exist whenever it runs.
    return detail::ReadObjectRef(j, ctx, path, [target, path](GameObject* go, LoadContext& c) {
        // No object is a valid value: the field is emptied and the read succeeds.
        if (!go) {
            *target = Ref<T>();
            return true;
        }
        if constexpr (std::is_same_v<T, GameObject>) {
            *target = Ref<T>(go);
        } else {
            T* component = go->GetComponent<T>();
            if (!component)
                return c.Fail(path, "object \"" + go->name() + "\" has no " +
                                        ComponentRegistry::InfoFor<T>().name);
            *target = Ref<T>(component);
        }
        return true;
    });
}

}  // namespace engine
