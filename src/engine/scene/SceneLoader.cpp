/*
 * Turns JSON descriptions into game objects and copies existing object trees. BuildScene takes the
 * scene's name, settings and layers from the document, then passes each listed object to
 * BuildObject, which creates an object or clones a template and applies the description to it,
 * recursing for children. The first failure is recorded in the shared LoadContext and travels up
 * as false or null; what was built by then stays in the scene. Deferred work and the
 * required-field check run once, after the last object is built. Instantiate is Clone followed by
 * activation in the running scene.
 */
#include "engine/scene/SceneLoader.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneWalk.h"

namespace engine {

namespace {
// A single number scales all axes alike, two numbers leave z at 1, and anything else is read as
// three floats: 2 gives (2, 2, 2) and [2, 3] gives (2, 3, 1). Passing &out.x relies on x, y and z
// lying next to each other in Vec3.
bool ReadScale(const Json& j, LoadContext& ctx, const std::string& path, Vec3& out) {
    if (j.is_number()) {
        const float s = j.get<float>();
        out = {s, s, s};
        return true;
    }
    if (j.is_array() && j.size() == 2) {
        out.z = 1;
        return detail::ReadFloats(j, &out.x, 2, ctx, path);
    }
    return detail::ReadFloats(j, &out.x, 3, ctx, path);
}

}  // namespace

// Finds or adds the component that desc names, then hands each remaining key to the field of that
// name. Fields the description leaves out keep their value, which for a reused component is the
// one already on the object. Reading stops at the first bad key, with earlier fields already set.
bool SceneLoader::ApplyComponent(GameObject& go, const Json& desc, LoadContext& ctx,
                                 const std::string& path, bool mayReuse) {
    if (!desc.is_object()) return ctx.Fail(path, "expected a component object");
    auto typeIt = desc.find("type");
    if (typeIt == desc.end() || !typeIt->is_string())
        return ctx.Fail(path + "/type", "every component needs a \"type\" string");
    const std::string typeName = typeIt->get<std::string>();
    const ComponentTypeInfo* type = ComponentRegistry::Find(typeName);
    if (!type) return ctx.Fail(path + "/type", "unknown component type \"" + typeName + "\"");
    Component* component = nullptr;
    // The loop runs to the end, so among several components of one type the last is changed. With
    // mayReuse set, an entry never adds a second component of a type the object already has.
    if (mayReuse)
        for (const auto& c : go.components())
            if (&c->typeInfo() == type) component = c.get();
    if (!component) {
        // Only making a new component needs a create function; one that was found above is changed
        // without it.
        if (!type->create)
            return ctx.Fail(path + "/type", "component type \"" + typeName + "\" is abstract");
        component = &go.AddComponent(type->create(), *type);
    }
    // A reused component of a prefab instance was already reported by BuildObject and is reported
    // again here, with the path of its own entry.
    ctx.Built(*component, path);
    for (auto it = desc.begin(); it != desc.end(); ++it) {
        const std::string& key = it.key();
        const std::string fieldPath = path + "/" + key;
        if (key == "type") continue;
        // Taken before the field lookup, so a component field that was itself called "enabled"
        // could not be set from a file.
        if (key == "enabled") {
            bool on = true;
            if (!FieldTraits<bool>::Read(on, it.value(), ctx, fieldPath)) return false;
            component->setEnabled(on);  // not yet active: no life cycle runs
            continue;
        }
        const FieldInfo* field = type->FindField(key);
        if (!field) return ctx.Fail(fieldPath, typeName + " has no field \"" + key + "\"");
        if (!field->read(*component, it.value(), ctx, fieldPath)) return false;
    }
    return true;
}

// Applies the plain keys first, then components, children and overrides in that order, wherever
// they stand in the description. Overrides come last so that their paths can also reach children
// added by the same description. isPrefabInstance both permits "overrides" and lets component
// entries change components that are already there.
bool SceneLoader::ApplyObjectKeys(GameObject& go, const Json& desc, LoadContext& ctx,
                                  const std::string& path, bool isPrefabInstance) {
    for (auto it = desc.begin(); it != desc.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        const std::string p = path + "/" + key;
        // Handled by BuildObject or after this loop; without the skip they would be refused as
        // unknown keys.
        if (key == "prefab" || key == "children" || key == "components" || key == "overrides")
            continue;
        if (key == "name") {
            std::string name;
            if (!FieldTraits<std::string>::Read(name, v, ctx, p)) return false;
            go.setName(name);
        } else if (key == "tag") {
            std::string tag;
            if (!FieldTraits<std::string>::Read(tag, v, ctx, p)) return false;
            go.setTag(tag);
        } else if (key == "layer") {
            int layer = 0;
            std::string error;
            // The layer is read against the scene being built, so BuildScene must have filled
            // scene.layers before any object is built.
            if (!ReadLayer(v, ctx.scene(), layer, error)) return ctx.Fail(p, error);
            go.setLayer(layer);
        } else if (key == "active") {
            bool active = true;
            if (!FieldTraits<bool>::Read(active, v, ctx, p)) return false;
            go.SetActive(active);  // the scene is not live yet: nothing activates
        } else if (key == "position") {
            Vec3 pos;
            if (!FieldTraits<Vec3>::Read(pos, v, ctx, p)) return false;
            go.transform().setLocalPosition(pos);
        } else if (key == "rotation") {
            Quat rot;
            if (!FieldTraits<Quat>::Read(rot, v, ctx, p)) return false;
            go.transform().setLocalRotation(rot);
        } else if (key == "scale") {
            Vec3 scale;
            if (!ReadScale(v, ctx, p, scale)) return false;
            go.transform().setLocalScale(scale);
        } else if (key == "comment" || key == "_comment") {
            // documentation inside data files
        } else {
            // A misspelt key fails the load instead of being ignored.
            return ctx.Fail(p, "unknown object key \"" + key + "\"");
        }
    }
    if (auto comps = desc.find("components"); comps != desc.end()) {
        if (!comps->is_array()) return ctx.Fail(path + "/components", "expected an array");
        for (size_t i = 0; i < comps->size(); ++i)
            if (!ApplyComponent(go, (*comps)[i], ctx, path + "/components/" + std::to_string(i),
                                isPrefabInstance))
                return false;
    }
    // Children are built with this object as parent, so they do not enter ctx.roots().
    if (auto children = desc.find("children"); children != desc.end()) {
        if (!children->is_array()) return ctx.Fail(path + "/children", "expected an array");
        for (size_t i = 0; i < children->size(); ++i)
            if (!SceneLoader::BuildObject((*children)[i], ctx, &go.transform(),
                                          path + "/children/" + std::to_string(i)))
                return false;
    }
    // Each key is a path below the instance, and its value goes through this same method for the
    // object found there: {"Feet": {"layer": "Feet"}} looks up the child Feet and sets only its
    // layer.
    if (auto overrides = desc.find("overrides"); overrides != desc.end()) {
        const std::string p = path + "/overrides";
        if (!isPrefabInstance) return ctx.Fail(p, "only a prefab instance has \"overrides\"");
        if (!overrides->is_object()) return ctx.Fail(p, "expected an object of child paths");
        for (auto it = overrides->begin(); it != overrides->end(); ++it) {
            const std::string childPath = p + "/" + it.key();
            // An empty path would name the instance itself.
            Transform* found = go.transform().Find(it.key());
            GameObject* target = found && found != &go.transform() ? &found->gameObject() : nullptr;
            if (!target)
                return ctx.Fail(childPath, go.name() + " has no child \"" + it.key() + "\"");
            if (!it.value().is_object()) return ctx.Fail(childPath, "expected an object");
            // Refused here because the recursive call would skip "prefab" silently and, being told
            // it works on a prefab instance, would accept a nested "overrides".
            if (it.value().contains("prefab") || it.value().contains("overrides"))
                return ctx.Fail(childPath, "an override cannot hold \"prefab\" or \"overrides\"");
            // Passing true makes component entries change the components the child got from the
            // template, not add duplicates.
            if (!ApplyObjectKeys(*target, it.value(), ctx, childPath, true)) return false;
        }
    }
    return true;
}

// Returns null with the error in ctx. A failure after the object was created leaves it in the
// scene, so null does not mean that nothing was added.
GameObject* SceneLoader::BuildObject(const Json& desc, LoadContext& ctx, Transform* parent,
                                     const std::string& jsonPath) {
    if (!desc.is_object()) {
        ctx.Fail(jsonPath, "expected an object, found " + detail::JsonTypeName(desc));
        return nullptr;
    }
    GameObject* go = nullptr;
    if (auto prefab = desc.find("prefab"); prefab != desc.end()) {
        if (!prefab->is_string()) {
            ctx.Fail(jsonPath + "/prefab", "expected a resource path string");
            return nullptr;
        }
        std::string error;
        const GameObject* tmpl = Resources::Load(prefab->get<std::string>(), &error);
        if (!tmpl) {
            ctx.Fail(jsonPath + "/prefab", error);
            return nullptr;
        }
        // The template is cloned first and desc applied on top below, so the file's values win. A
        // prefab instance needs no "name", since the copy already has the template's.
        go = &Clone(*tmpl, ctx.scene(), parent);
        // The template's components count as this file's: its references must hold here.
        const std::string instance = jsonPath + " (" + prefab->get<std::string>() + ")";
        // The path names both the instance and the object inside it: a component on Feet in the
        // third object, made from Prefabs/Player/cat, is reported under "/objects/2
        // (Prefabs/Player/cat)/Feet".
        for (Component* c : go->GetComponentsInChildren<Component>(true))
            ctx.Built(*c, instance + "/" + c->gameObject().name());
    } else {
        auto name = desc.find("name");
        if (name == desc.end() || !name->is_string()) {
            ctx.Fail(jsonPath + "/name", "every object needs a \"name\" string");
            return nullptr;
        }
        go = &ctx.scene().CreateObject(name->get<std::string>(), parent);
    }
    // Recorded before the keys are applied, so a root whose description fails is listed too.
    if (!parent) ctx.roots().push_back(go);
    if (!ApplyObjectKeys(*go, desc, ctx, jsonPath, desc.contains("prefab"))) return nullptr;
    return go;
}

// Fills roots only on success. On failure error is set, and the scene may already have its new
// name, settings, layers and some of the objects.
bool SceneLoader::BuildScene(const Json& doc, const std::string& file, Scene& scene,
                             std::vector<GameObject*>& roots, std::string& error) {
    LoadContext ctx(file, scene);
    // Goes through ctx so that these errors are worded like those from the object builders, then
    // copies the text out for the caller.
    auto fail = [&](const std::string& path, const std::string& message) {
        ctx.Fail(path, message);
        error = ctx.error();
        return false;
    };
    if (!doc.is_object()) return fail("", "a scene file is a JSON object");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "scene" && it.key() != "settings" && it.key() != "objects" &&
            it.key() != "comment")
            return fail("/" + it.key(), "unknown scene key \"" + it.key() + "\"");
    auto nameIt = doc.find("scene");
    if (nameIt == doc.end() || !nameIt->is_string())
        return fail("/scene", "a scene file needs a \"scene\" name");
    scene.setName(nameIt->get<std::string>());
    // Must come before the objects, whose "layer" keys are looked up in the layers set here.
    if (auto settings = doc.find("settings"); settings != doc.end()) {
        if (!settings->is_object()) return fail("/settings", "expected an object");
        scene.setSettings(*settings);
        if (auto layers = settings->find("layers"); layers != settings->end()) {
            if (!layers->is_array() || layers->empty() ||
                layers->size() > static_cast<size_t>(kMaxLayers))
                return fail("/settings/layers", "expected an array of 1 to 16 layer names");
            // The file's list replaces the initial "Default" entry, and position gives the number:
            // ["Default", "Stage"] makes Stage layer 1. A file without "layers" leaves the list as
            // it was.
            scene.layers.clear();
            for (size_t i = 0; i < layers->size(); ++i) {
                if (!(*layers)[i].is_string())
                    return fail("/settings/layers/" + std::to_string(i), "expected a name");
                scene.layers.push_back((*layers)[i].get<std::string>());
            }
        }
    }
    auto objects = doc.find("objects");
    if (objects != doc.end()) {
        if (!objects->is_array()) return fail("/objects", "expected an array");
        for (size_t i = 0; i < objects->size(); ++i)
            if (!BuildObject((*objects)[i], ctx, nullptr, "/objects/" + std::to_string(i))) {
                error = ctx.error();
                return false;
            }
    }
    // Both wait until every object exists, so deferred work can reach an object listed later in
    // the file. The required-field check comes second and is skipped when deferred work fails.
    if (!ctx.RunDeferred() || !ctx.CheckRequiredFields()) {
        error = ctx.error();
        return false;
    }
    roots = ctx.roots();
    return true;
}

// Works in two passes: the first creates every object and component and maps each original to its
// copy, the second copies the fields through that map. One pass would not do, because a field may
// refer to an object that is visited later. A parent must belong to the target scene, or
// CreateObject throws.
GameObject& SceneLoader::Clone(const GameObject& original, Scene& scene, Transform* parent) {
    CloneMap map;
    std::vector<std::pair<const GameObject*, GameObject*>> pairs;
    VisitSubtree(original, [&](const GameObject& src) {
        // Parents come first: a child's parent is already copied.
        Transform* under = &src == &original
                               ? parent
                               : &map.Remap(const_cast<GameObject*>(src.parent()))->transform();
        GameObject& dst = scene.CreateObject(src.name(), under);
        dst.setTag(src.tag());
        // Copied as a number, not looked up by name, so it means whatever the target scene has at
        // that index.
        dst.setLayer(src.layer());
        // Copies are made before they are activated: an inactive one stays unawoken.
        dst.SetActive(src.activeSelf());
        dst.transform().setLocalPosition(src.transform().localPosition());
        dst.transform().setLocalRotation(src.transform().localRotation());
        dst.transform().setLocalScale(src.transform().localScale());
        // Read by the parent lookup above when this object's children are visited, and by the
        // field copies in the second pass.
        map.map[&src] = &dst;
        pairs.emplace_back(&src, &dst);
        for (const auto& c : src.components()) {
            const ComponentTypeInfo& type = c->typeInfo();
            // A type without a create function cannot be copied; the second pass must skip exactly
            // the same components.
            if (!type.create) continue;
            Component& copy = dst.AddComponent(type.create(), type);
            copy.setEnabled(c->enabled());
            map.map[c.get()] = &copy;
        }
    });
    // The walk visits the original first, so the first pair holds the root's copy.
    GameObject& root = *pairs.front().second;
    // Fields last, once every copy exists to be pointed at.
    for (auto& [src, dst] : pairs) {
        // Counts only the components that were copied. If the source has A, B, C and B has no
        // create function, the copy has A, C, and k is 0 for A and 1 for C. This needs the copies
        // to stand in the source's order with nothing between them.
        size_t k = 0;
        for (const auto& c : src->components()) {
            if (!c->typeInfo().create) continue;
            Component& copy = *dst->components()[k++];
            // The map lets a field that points inside the original tree point at the matching copy
            // instead.
            for (const FieldInfo& f : c->typeInfo().fields)
                f.copy(copy, *c, map);
        }
    }
    return root;
}

// The placement is set before activation, so components that start up in ActivateTrees already
// find the object in its place.
GameObject& Instantiate(const GameObject& original, Vec3 position, Quat rotation,
                        Transform* parent) {
    Engine& engine = Engine::Get();
    GameObject& copy = SceneLoader::Clone(original, engine.scene(), parent);
    copy.transform().SetPositionAndRotation(position, rotation);
    engine.ActivateTrees({&copy});
    return copy;
}

// Sets no placement: the root keeps the original's local position, rotation and scale, which now
// count relative to the new parent.
GameObject& Instantiate(const GameObject& original, Transform* parent) {
    Engine& engine = Engine::Get();
    GameObject& copy = SceneLoader::Clone(original, engine.scene(), parent);
    engine.ActivateTrees({&copy});
    return copy;
}

}  // namespace engine
