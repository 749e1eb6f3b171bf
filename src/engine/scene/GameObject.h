#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneWalk.h"
#include "engine/scene/Transform.h"

namespace engine {

class Scene;

/// A node of the scene: name, tag, layer, activation, a transform and components. Objects are
/// owned by their scene; hold them through Ref<GameObject> or a pointer that lives no longer
/// than the frame.
class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    /// Physics layer index (0 = "Default"). A change is told to the running engine's
    /// TransformObserver (physics refilters the object's colliders).
    int layer() const { return layer_; }
    void setLayer(int layer);
    /// Set by physics on an object whose subtree may hold a body or a collider, so moving a
    /// subtree without any costs no walk. Physics clears it once it finds the subtree empty.
    bool holdsPhysics() const { return holdsPhysics_; }
    void setHoldsPhysics(bool holds) { holdsPhysics_ = holds; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// The destroy pass has begun tearing this object down (it is not set by Destroy() itself,
    /// which only queues the object for the end of the frame).
    bool isDestroying() const { return destroyed_; }
    /// Activation runs Awake (first time), OnEnable and OnDisable at once; deactivation stops
    /// the routines of every component in the subtree (at their next wait).
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    GameObject* parent() const;

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// Depth-first, this object first; inactive objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(*this, [&](const GameObject& go) {
            if (!includeInactive && !go.activeInHierarchy_) return Walk::SkipChildren;
            found = go.GetComponent<T>();
            return found ? Walk::Stop : Walk::Continue;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    /// This object, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent())
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }

    /// Adds a component of a registered or unregistered type; on a live object it is created
    /// and enabled at once and starts in the next start pass.
    template <class T>
    T& AddComponent() {
        auto c = std::make_unique<T>();
        T& ref = *c;
        Attach(std::move(c), ComponentRegistry::InfoFor<T>());
        return ref;
    }
    Component& AddComponent(std::unique_ptr<Component> c, const ComponentTypeInfo& type) {
        Component& ref = *c;
        Attach(std::move(c), type);
        return ref;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Finding, in the running engine's scene (active objects only, scene order).
    /// By name, or by path "a/b/c" (a leading "/" anchors at a root).
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    template <class T>
    static T* FindObjectOfType(bool includeInactive = false);

private:
    friend class Scene;
    friend class Engine;
    void Attach(std::unique_ptr<Component> c, const ComponentTypeInfo& type);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        VisitSubtree(*this, [&](const GameObject& go) {
            if (!includeInactive && !go.activeInHierarchy_) return Walk::SkipChildren;
            for (const auto& c : go.components_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
            return Walk::Continue;
        });
    }

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;  // Destroy() was asked for, or its destroy pass has begun
    bool holdsPhysics_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
}

/// Makes a new empty object in the running scene (active, at the origin, under `parent`).
GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);

/// Copies `original` and its subtree into the running scene: the copies' components get fresh
/// state plus the values of their registered fields (references into the copied subtree are
/// redirected to the copies). Create and enable run at once; start in the next start pass.
GameObject& Instantiate(const GameObject& original, Vec3 position, Quat rotation,
                        Transform* parent = nullptr);
/// Same, keeping the original's local pose, under `parent`.
GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr);

/// Destroys at the end of the frame (or after `delaySeconds` of game time); until then the
/// object still answers. The subtree is disabled, then destroyed.
void Destroy(GameObject& object, float delaySeconds = 0);
void Destroy(Component& component);
inline void Destroy(GameObject* object, float delaySeconds = 0) {
    if (object) Destroy(*object, delaySeconds);
}

}  // namespace engine

#include "engine/scene/Scene.h"

template <class T>
T* engine::GameObject::FindObjectOfType(bool includeInactive) {
    return Scene::Current().FindObjectOfType<T>(includeInactive);
}

#include "engine/scene/RefField.h"
