/*
 * Applies changes to a scene object and tells whoever depends on them: the setters store the new
 * value first, then notify the scene, the transform observer or the engine. Layer, activation and
 * component changes still take effect when no engine runs, just without the notice. The static
 * finders and the free functions only forward to the current scene or the running engine.
 */
#include "engine/scene/GameObject.h"

#include <utility>

#include "engine/core/Log.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TransformObserver.h"

namespace engine {

void GameObject::setLayer(int layer) {
    if (layer_ == layer) return;
    layer_ = layer;
    Engine* engine = Engine::TryGet();
    if (!engine || scene_ != &engine->scene()) return;
    if (TransformObserver* observer = engine->transformObserver()) observer->LayerChanged(*this);
}

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::setName(std::string name) {
    if (name == name_) return;
    // The old name is kept because Renamed gets both: the object already answers to the new name
    // by then.
    std::string old = std::exchange(name_, std::move(name));
    scene_->Renamed(*this, old);
}

GameObject* GameObject::parent() const {
    return transform_.parent() ? &transform_.parent()->gameObject() : nullptr;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (auto* engine = Engine::TryGet()) {
        // The version moves on before the refresh, so a life-cycle handler run by it does not take
        // a list built earlier for current.
        engine->MarkStateChanged();
        engine->RefreshSubtree(*this);
    }
}

void GameObject::Attach(std::unique_ptr<Component> c, const ComponentTypeInfo& type) {
    c->gameObject_ = this;
    c->type_ = &type;
    // Taken before the move, which leaves `c` null.
    Component& ref = *c;
    components_.push_back(std::move(c));
    if (auto* engine = Engine::TryGet()) {
        engine->MarkStructureDirty();
        if (activeInHierarchy_) engine->RefreshComponent(ref);
    }
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    return Scene::Current().Find(nameOrPath);
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    return Scene::Current().FindWithTag(tag);
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    return Scene::Current().FindAllWithTag(tag);
}

GameObject& CreateGameObject(std::string name, Transform* parent) {
    Engine& engine = Engine::Get();
    GameObject& go = engine.scene().CreateObject(std::move(name), parent);
    engine.ActivateTrees({&go});
    return go;
}

void Destroy(GameObject& object, float delaySeconds) {
    Engine::Get().Destroy(object, delaySeconds);
}

void Destroy(Component& component) {
    Engine::Get().Destroy(component);
}

}  // namespace engine
