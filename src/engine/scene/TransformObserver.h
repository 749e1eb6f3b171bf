#pragma once

namespace engine {

class GameObject;
class Transform;

/// Hears of the transforms that code moves. The engine holds one (its physics system, which
/// teleports the bodies of a moved subtree); Transform tells it of every change of a pose or a
/// parent, and GameObject of every change of a layer.
class TransformObserver {
public:
    virtual ~TransformObserver() = default;
    /// `t`'s pose or parent changed, and with it the world pose of its whole subtree.
    virtual void TransformChanged(Transform& t) = 0;
    /// `go`'s layer changed.
    virtual void LayerChanged(GameObject& /*go*/) {}
};

}  // namespace engine
