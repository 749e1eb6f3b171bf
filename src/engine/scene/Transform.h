#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class GameObject;

/// Position, rotation and scale of a game object, relative to its parent. Every object has
/// exactly one, owned by the object. World values are computed through the parent chain and
/// kept until this transform or one above it changes (reads far outnumber writes: drawing and
/// physics read every pose every frame).
/// Every change of a pose or a parent is told to the running engine's TransformObserver;
/// writing the value a pose already has changes nothing and tells nobody.
class Transform {
public:
    explicit Transform(GameObject& owner) : gameObject_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *gameObject_; }

    /// World position.
    Vec3 position() const;
    void setPosition(Vec3 world);
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 local);
    /// World rotation.
    Quat rotation() const;
    void setRotation(Quat world);
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat local);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vec3 deg) { setLocalRotation(Quat::Euler(deg)); }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    /// World scale as the product of the local scales up the chain (rotations ignored).
    Vec3 lossyScale() const;
    /// Sets position and rotation in one change.
    void SetPositionAndRotation(Vec3 world, Quat rot);
    /// Sets the world x and y, keeping the world z, and the world rotation unless none is given,
    /// in one change and one walk up the parent chain (physics writes every moving body so).
    void SetPlanePose(Vec2 world, std::optional<Quat> rot);
    /// SetPlanePose for the transform observer's own writes (physics putting its poses back):
    /// the observer is not told of them.
    void WritePlanePose(Vec2 world, std::optional<Quat> rot);

    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 TransformVector(Vec3 local) const { return rotation() * Vec3::Scale(lossyScale(), local); }

    Transform* parent() const { return parent_; }
    /// Re-parents; by default the world pose stays where it is. Null makes it a root.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t i) const { return children_.at(i); }
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    /// A descendant by relative path ("a/b"), inactive ones included; null when absent.
    Transform* Find(std::string_view path) const;
    Transform& root();

private:
    friend class Scene;
    friend struct WorldPose;  // reads the whole pose in one walk for drawing
    void Changed();
    /// Sets the local pose for SetPlanePose and WritePlanePose; tells nobody.
    void PlacePlanePose(Vec2 world, std::optional<Quat> rot);
    /// Writes the local position and rotation; tells of it only when either changed.
    void SetLocal(Vec3 position, Quat rotation);
    /// Position, rotation and lossy scale in the world, worked out at most once per change up
    /// the chain.
    struct WorldPose {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
    };
    const WorldPose& World() const;
    /// This pose or its parent changed: the cached world poses here and below are stale.
    void WorldChanged();

    GameObject* gameObject_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_;
    Quat localRotation_;
    Vec3 localScale_{1, 1, 1};
    // Stale here implies stale in the whole subtree, so marking stops at a stale transform.
    mutable WorldPose world_;
    mutable bool worldFresh_ = false;
};

}  // namespace engine
