#pragma once
// Scene and prefab files.
//
// A scene file:
//   { "scene": "BramburyMain",
//     "settings": { "layers": ["Default", "Stage"], ... },   // read by the subsystems
//     "objects": [ <object>, ... ] }
// An object:
//   { "name": "Player", "tag": "Player", "layer": "Default", "active": true,
//     "position": [x, y, z], "rotation": zDegrees | [x, y, z], "scale": s | [x, y, z],
//     "components": [ { "type": "PlayerStats", "enabled": true, "<field>": value, ... } ],
//     "children": [ <object>, ... ] }
// or an instance of a prefab, with the same keys as overrides:
//   { "prefab": "Prefabs/Cat/cat_dummy", "name": "cat_dummy", "position": [0, 0, 0] }
// whose "components" change the instance's component of that type (or add one), whose
// "children" are added, and whose "overrides" change objects inside the instance, by their path
// below its root, with the same keys (no "prefab" or "overrides" there):
//   { "prefab": "Prefabs/Player/cat", "overrides": { "Feet": { "layer": "Feet" } } }
// (a template knows no scene's layer names, so the scene gives them).
// A prefab file (assets/Resources/<path>.json) is one object.
//
// Object references are scene paths ("Player/Feet"; "/Root/Child" anchors at a root), looked
// up among the file's own objects first, then the whole scene, inactive objects included;
// {"prefab": "path"} refers to a loaded template. Every error names the file and JSON path.

#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"

namespace engine {

class GameObject;
class Scene;
class Transform;

class SceneLoader {
public:
    /// Builds a whole scene document into `scene` (not yet activated).
    static bool BuildScene(const Json& doc, const std::string& file, Scene& scene,
                           std::vector<GameObject*>& roots, std::string& error);
    /// Builds one object (and its subtree) from its description; null on error (see ctx.error()).
    static GameObject* BuildObject(const Json& desc, LoadContext& ctx, Transform* parent,
                                   const std::string& jsonPath);
    /// Copies an object tree into `scene` under `parent`, redirecting references inside it.
    /// The copy is not activated.
    static GameObject& Clone(const GameObject& original, Scene& scene, Transform* parent);

private:
    static bool ApplyComponent(GameObject& go, const Json& desc, LoadContext& ctx,
                               const std::string& path, bool mayReuse);
    static bool ApplyObjectKeys(GameObject& go, const Json& desc, LoadContext& ctx,
                                const std::string& path, bool isPrefabInstance);
};

}  // namespace engine
