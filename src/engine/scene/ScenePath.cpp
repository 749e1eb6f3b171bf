/*
 * Splits a path once into name views and matches it against an object from the last part upward,
 * so a wrong final name fails before any parent is read. Both matchers share one upward walk and
 * differ in what they demand of the object above the first part. The views point into the caller's
 * text, which must outlive the path.
 */
#include "engine/scene/ScenePath.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneWalk.h"

namespace engine {

ScenePath::ScenePath(std::string_view path) {
    anchored_ = !path.empty() && path.front() == '/';
    if (anchored_) path.remove_prefix(1);
    while (!path.empty()) {
        const size_t slash = path.find('/');
        parts_.push_back(path.substr(0, slash));
        // A trailing slash adds no part, so "a/" gives just a, but "a//b" keeps an empty name in
        // the middle.
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
}

bool ScenePath::WalkUp(const GameObject& go, const GameObject*& above) const {
    const GameObject* current = &go;
    for (size_t i = parts_.size(); i-- > 0;) {
        if (!current || current->name() != parts_[i]) return false;
        current = current->parent();
    }
    above = current;
    return true;
}

bool ScenePath::Matches(const GameObject& go) const {
    const GameObject* above = nullptr;
    if (parts_.empty() || !WalkUp(go, above)) return false;
    return !anchored_ || above == nullptr;
}

bool ScenePath::MatchesBelow(const GameObject& go, const GameObject& top) const {
    const GameObject* above = nullptr;
    return !parts_.empty() && WalkUp(go, above) && above == &top;
}

GameObject* FindInSubtree(GameObject& root, const ScenePath& path, bool includeInactive) {
    GameObject* found = nullptr;
    VisitSubtree(root, [&](GameObject& go) {
        if (!includeInactive && !go.activeInHierarchy()) return Walk::SkipChildren;
        if (path.Matches(go)) {
            found = &go;
            return Walk::Stop;
        }
        return Walk::Continue;
    });
    return found;
}

}  // namespace engine
