#pragma once
// Scene paths: "a/b/c" names an object c whose parent is b whose parent is a; a leading "/" puts
// a at a root, and a path below a given object puts a among that object's children. The one
// rule every finder and the loader use.

#include <string_view>
#include <vector>

namespace engine {

class GameObject;

/// A scene path, split at its slashes.
class ScenePath {
public:
    explicit ScenePath(std::string_view path);
    bool empty() const { return parts_.empty(); }
    /// The name of the object the path ends at (the path must not be empty).
    std::string_view last() const { return parts_.back(); }
    /// `go` is the path's last object and its ancestors are the path's, up to a root when the
    /// path is anchored, anywhere above otherwise.
    bool Matches(const GameObject& go) const;
    /// `go` is the path's last object and the path's first object is a child of `top`.
    bool MatchesBelow(const GameObject& go, const GameObject& top) const;

private:
    /// Walks up from `go` through the parts; the object above the first part, or false.
    bool WalkUp(const GameObject& go, const GameObject*& above) const;
    std::vector<std::string_view> parts_;
    bool anchored_ = false;
};

/// The first object in the subtree of `root` (itself included), in scene order, that `matches`;
/// inactive objects only when asked for.
GameObject* FindInSubtree(GameObject& root, const ScenePath& path, bool includeInactive);

}  // namespace engine
