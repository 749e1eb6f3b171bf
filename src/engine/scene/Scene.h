#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;
class Transform;

/// The objects of one loaded scene (or of the template store, which never runs). Scene order
/// is depth-first: roots in order, each object before its children.
class Scene {
public:
    /// A scene that is not `live` never activates its objects (the template store).
    explicit Scene(std::string name, bool live = true);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    /// A live scene activates its objects; a scene being built is not live until the engine
    /// makes it the running one.
    bool live() const { return live_; }

    /// A new object (active self) under `parent`, or a root. Its components run their life
    /// cycle when it is activated (GameObject::SetActive or the loader's activation).
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }

    /// By name, or by path "a/b/c" where a may stand anywhere ("/a/b" anchors a at a root).
    GameObject* Find(std::string_view nameOrPath, bool includeInactive = false) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class F>
    void ForEachObject(F&& f) const;

    /// Physics layer names, index = layer number; "Default" is 0. Set from the scene file.
    std::vector<std::string> layers{"Default"};
    /// -1 when the name is unknown.
    int LayerIndex(std::string_view layerName) const;
    /// The file's "settings" object, for the subsystems that read it (physics, rendering).
    const nlohmann::json& settings() const;
    void setSettings(const nlohmann::json& settings);

    /// The running engine's scene.
    static Scene& Current();

    /// Deletes an object tree without running any life cycle (templates, failed loads).
    void DeleteTree(GameObject& root);

private:
    friend class Transform;
    friend class Engine;
    friend class GameObject;
    void AddRoot(GameObject* go, int index = -1);
    void RemoveRoot(GameObject* go);
    void DeleteObject(GameObject* go);  // no life cycle; the engine runs it before
    /// Keeps the name index when an object's name changes from `old`.
    void Renamed(GameObject& go, const std::string& old);
    void Unindex(GameObject* go, const std::string& name);
    /// Walks every root's subtree in scene order until `visit` answers Walk::Stop.
    template <class F>
    void FindFirst(F&& visit) const;

    std::string name_;
    bool live_;
    std::unique_ptr<nlohmann::json> settings_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Every object by its name, so Find answers a name that names nothing at once and never
    // walks the scene (the game's finders run every frame over scenes of thousands of objects).
    std::unordered_map<std::string, std::vector<GameObject*>, NameHash, std::equal_to<>> byName_;
};

}  // namespace engine

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneWalk.h"

namespace engine {

template <class F>
void Scene::ForEachObject(F&& f) const {
    // Index loop: the callback may add roots.
    for (size_t i = 0; i < roots_.size(); ++i)
        VisitSubtree(*roots_[i], [&](GameObject& go) { f(go); });
}

template <class F>
void Scene::FindFirst(F&& visit) const {
    for (size_t i = 0; i < roots_.size(); ++i)
        if (!VisitSubtree(*roots_[i], visit)) return;
}

template <class T>
T* Scene::FindObjectOfType(bool includeInactive) const {
    T* found = nullptr;
    FindFirst([&](GameObject& go) {
        // Everything below an inactive object is inactive too.
        if (!includeInactive && !go.activeInHierarchy()) return Walk::SkipChildren;
        found = go.GetComponent<T>();
        return found ? Walk::Stop : Walk::Continue;
    });
    return found;
}

}  // namespace engine
