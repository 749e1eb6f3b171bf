#include "engine/scene/Scene.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ScenePath.h"

namespace engine {

Scene::Scene(std::string name, bool live)
    : name_(std::move(name)),
      live_(live),
      settings_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

const nlohmann::json& Scene::settings() const {
    return *settings_;
}

void Scene::setSettings(const nlohmann::json& settings) {
    *settings_ = settings;
}

Scene::~Scene() {
    // Children before parents is not needed: objects hold no owning links to each other.
    roots_.clear();
    byName_.clear();
    objects_.clear();
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* go = owned.get();
    objects_.push_back(std::move(owned));
    byName_[go->name()].push_back(go);
    if (parent) {
        if (&parent->gameObject().scene() != this)
            throw std::logic_error("a parent must be in the same scene");
        go->transform_.parent_ = parent;
        parent->children_.push_back(&go->transform_);
    } else {
        roots_.push_back(go);
    }
    if (auto* engine = Engine::TryGet()) engine->MarkStructureDirty();
    return *go;
}

void Scene::AddRoot(GameObject* go, int index) {
    if (index < 0 || static_cast<size_t>(index) >= roots_.size()) {
        roots_.push_back(go);
    } else {
        roots_.insert(roots_.begin() + index, go);
    }
}

void Scene::RemoveRoot(GameObject* go) {
    std::erase(roots_, go);
}

void Scene::DeleteObject(GameObject* go) {
    if (Transform* p = go->transform_.parent_) {
        std::erase(p->children_, &go->transform_);
    } else {
        RemoveRoot(go);
    }
    for (Transform* child : go->transform_.children_) {
        child->parent_ = nullptr;
        child->WorldChanged();
    }
    Unindex(go, go->name());
    // Lists made from the scene must not keep it.
    if (auto* engine = Engine::TryGet()) engine->MarkStructureDirty();
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [go](const std::unique_ptr<GameObject>& o) { return o.get() == go; });
    if (it != objects_.end()) {
        // Order of objects_ carries no meaning: swap with the last for O(1) removal.
        std::iter_swap(it, objects_.end() - 1);
        objects_.pop_back();
    }
}

void Scene::Renamed(GameObject& go, const std::string& old) {
    Unindex(&go, old);
    byName_[go.name()].push_back(&go);
    // Lookups by path that were kept (an animator's children) must look again.
    if (auto* engine = Engine::TryGet()) engine->MarkStateChanged();
}

void Scene::Unindex(GameObject* go, const std::string& name) {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return;
    std::erase(it->second, go);
    if (it->second.empty()) byName_.erase(it);
}

namespace {

// Where `go` stands in scene order: its sibling index at each level, root first; false when
// the walk from the roots never reaches it (a detached object) or, unless `includeInactive`, it
// or an object above it is inactive (the walk does not look below those).
bool OrderOf(const GameObject& go, const std::vector<GameObject*>& roots, bool includeInactive,
             std::vector<size_t>& order) {
    order.clear();
    const GameObject* at = &go;
    for (;;) {
        if (!includeInactive && !at->activeInHierarchy()) return false;
        const GameObject* parent = at->parent();
        if (!parent) break;
        const Transform& siblings = parent->transform();
        size_t index = 0;
        while (index < siblings.childCount() && siblings.GetChild(index) != &at->transform())
            ++index;
        if (index == siblings.childCount()) return false;
        order.push_back(index);
        at = parent;
    }
    const auto root = std::find(roots.begin(), roots.end(), at);
    if (root == roots.end()) return false;
    order.push_back(static_cast<size_t>(root - roots.begin()));
    std::reverse(order.begin(), order.end());
    return true;
}

}  // namespace

GameObject* Scene::Find(std::string_view nameOrPath, bool includeInactive) const {
    const ScenePath path(nameOrPath);
    if (path.empty()) return nullptr;
    const auto named = byName_.find(path.last());
    if (named == byName_.end()) return nullptr;
    // The first in scene order of the objects the walk would reach that match the path.
    GameObject* found = nullptr;
    std::vector<size_t> foundOrder, order;
    for (GameObject* go : named->second) {
        if (!path.Matches(*go) || !OrderOf(*go, roots_, includeInactive, order)) continue;
        if (!found || order < foundOrder) {
            found = go;
            foundOrder.swap(order);
        }
    }
    return found;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    FindFirst([&](GameObject& go) {
        if (!go.activeInHierarchy()) return Walk::SkipChildren;
        if (!go.CompareTag(tag)) return Walk::Continue;
        found = &go;
        return Walk::Stop;
    });
    return found;
}

std::vector<GameObject*> Scene::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject& go) {
        if (go.activeInHierarchy() && go.CompareTag(tag)) out.push_back(&go);
    });
    return out;
}

int Scene::LayerIndex(std::string_view layerName) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == layerName) return static_cast<int>(i);
    return -1;
}

void Scene::DeleteTree(GameObject& root) {
    std::vector<GameObject*> all;
    VisitSubtree(root, [&](GameObject& go) { all.push_back(&go); });
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        DeleteObject(*it);
}

Scene& Scene::Current() {
    return Engine::Get().scene();
}

}  // namespace engine
