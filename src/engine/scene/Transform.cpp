/*
 * Stores local poses and works out world poses on demand: a read climbs through stale parents and
 * caches at each level, and a write marks the caches below it stale. World-space setters convert
 * through the parent first, and most writes share one path that skips equal values. Hierarchy
 * edits keep the parent pointer in step with the parent's child list or the scene's root list.
 */
#include "engine/scene/Transform.h"

#include <algorithm>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ScenePath.h"
#include "engine/scene/SceneWalk.h"
#include "engine/scene/TransformObserver.h"

namespace engine {

namespace {
// Divides axis by axis and yields 0 where the divisor is practically zero, so a parent flattened
// on one axis cannot produce infinities: (4, 2, 1) by (2, 0, 1) gives (2, 0, 1).
Vec3 SafeDivide(Vec3 v, Vec3 s) {
    auto d = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : 0.0f; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}
}  // namespace

const Transform::WorldPose& Transform::World() const {
    if (worldFresh_) return world_;
    if (!parent_) {
        world_ = {localPosition_, localRotation_, localScale_};
    } else {
        // Reading the parent first makes it fresh before this transform, so a fresh transform has
        // only fresh ancestors. WorldChanged relies on that when it stops early.
        const WorldPose& p = parent_->World();
        // Scale, then rotate, then move: under an unrotated parent at x = 10 with scale 2, local x
        // = 1 lands at 10 + 2 * 1 = 12. Normalizing keeps rounding errors from growing down a deep
        // chain.
        world_ = {p.position + p.rotation * Vec3::Scale(p.scale, localPosition_),
                  (p.rotation * localRotation_).normalized(), Vec3::Scale(p.scale, localScale_)};
    }
    worldFresh_ = true;
    return world_;
}

void Transform::WorldChanged() {
    if (!worldFresh_) return;
    worldFresh_ = false;
    for (Transform* child : children_)
        child->WorldChanged();
}

Vec3 Transform::position() const {
    return World().position;
}

void Transform::setPosition(Vec3 world) {
    SetLocal(parent_ ? parent_->InverseTransformPoint(world) : world, localRotation_);
}

void Transform::setLocalPosition(Vec3 local) {
    SetLocal(local, localRotation_);
}

Quat Transform::rotation() const {
    return World().rotation;
}

void Transform::setRotation(Quat world) {
    // World rotation is parent times local, so the local one is the parent's inverse times the
    // world one, in that order.
    SetLocal(localPosition_,
             parent_ ? (parent_->rotation().inverse() * world).normalized() : world);
}

void Transform::setLocalRotation(Quat local) {
    SetLocal(localPosition_, local);
}

void Transform::setLocalScale(Vec3 s) {
    if (s == localScale_) return;
    localScale_ = s;
    Changed();
}

void Transform::SetPositionAndRotation(Vec3 world, Quat rot) {
    SetLocal(parent_ ? parent_->InverseTransformPoint(world) : world,
             parent_ ? (parent_->rotation().inverse() * rot).normalized() : rot);
}

void Transform::SetLocal(Vec3 position, Quat rotation) {
    // Code writes many poses every frame that are what they were (animation holds, layouts).
    if (position == localPosition_ && rotation == localRotation_) return;
    localPosition_ = position;
    localRotation_ = rotation;
    Changed();
}

void Transform::SetPlanePose(Vec2 world, std::optional<Quat> rot) {
    PlacePlanePose(world, rot);
    Changed();
}

void Transform::WritePlanePose(Vec2 world, std::optional<Quat> rot) {
    PlacePlanePose(world, rot);
    WorldChanged();
}

void Transform::PlacePlanePose(Vec2 world, std::optional<Quat> rot) {
    if (!parent_) {
        localPosition_ = {world, localPosition_.z};
        if (rot) localRotation_ = *rot;
        return;
    }
    const WorldPose& p = parent_->World();
    // A fresh world pose was worked out from these very values.
    const float z = worldFresh_
                        ? world_.position.z
                        : (p.position + p.rotation * Vec3::Scale(p.scale, localPosition_)).z;
    const Quat inverse = p.rotation.inverse();
    // The kept world z goes through the inverse as well, because a tilted parent mixes the axes
    // and all three local coordinates may change.
    localPosition_ = SafeDivide(inverse * (Vec3{world, z} - p.position), p.scale);
    if (rot) localRotation_ = (inverse * *rot).normalized();
}

Vec3 Transform::lossyScale() const {
    return World().scale;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    const WorldPose& w = World();
    return w.position + w.rotation * Vec3::Scale(w.scale, local);
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    const WorldPose& w = World();
    return SafeDivide(w.rotation.inverse() * (world - w.position), w.scale);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Read while the old parent is still linked; after the switch these getters would answer for
    // the new one.
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    Scene& scene = gameObject_->scene();
    if (parent_) {
        std::erase(parent_->children_, this);
    } else {
        scene.RemoveRoot(gameObject_);
    }
    // The reads above left the cache fresh under the old parent, so it must be marked stale as
    // soon as the pointer moves.
    parent_ = parent;
    WorldChanged();  // before anything below reads it
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        scene.AddRoot(gameObject_);
    }
    if (worldPositionStays) {
        localPosition_ = parent_ ? parent_->InverseTransformPoint(worldPos) : worldPos;
        localRotation_ =
            parent_ ? (parent_->rotation().inverse() * worldRot).normalized() : worldRot;
        // World scale is a plain product up the chain, so division undoes it: world scale 6 under
        // a parent of scale 2 becomes local 3.
        localScale_ = parent_ ? SafeDivide(worldScale, parent_->lossyScale()) : worldScale;
    }
    // Links and local pose are final by now, so the refresh and the observer after it see the
    // finished move.
    if (auto* engine = Engine::TryGet()) {
        engine->MarkStructureDirty();
        engine->RefreshSubtree(*gameObject_);
    }
    Changed();
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        const auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return it == parent_->children_.end() ? -1
                                              : static_cast<int>(it - parent_->children_.begin());
    }
    const auto& roots = gameObject_->scene().roots_;
    const auto it = std::find(roots.begin(), roots.end(), gameObject_);
    return it == roots.end() ? -1 : static_cast<int>(it - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (parent_) {
        auto& list = parent_->children_;
        std::erase(list, this);
        // The index counts with this transform already taken out: moving a to 1 in [a, b, c] gives
        // [b, a, c]. Negative values go to the front and oversized ones, like that of
        // SetAsLastSibling, to the end.
        const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), list.size());
        list.insert(list.begin() + static_cast<long>(at), this);
    } else {
        Scene& scene = gameObject_->scene();
        scene.RemoveRoot(gameObject_);
        scene.AddRoot(gameObject_, index);
    }
    if (auto* engine = Engine::TryGet()) engine->MarkStructureDirty();
}

Transform* Transform::Find(std::string_view path) const {
    if (path.empty()) return const_cast<Transform*>(this);
    const ScenePath p(path);
    GameObject* found = nullptr;
    // The walk starts at this object, which cannot match because it is not its own ancestor. The
    // first match in scene order wins, and a leading slash in the path makes no difference here.
    VisitSubtree(*gameObject_, [&](GameObject& go) {
        if (!p.MatchesBelow(go, *gameObject_)) return Walk::Continue;
        found = &go;
        return Walk::Stop;
    });
    return found ? &found->transform() : nullptr;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

void Transform::Changed() {
    WorldChanged();
    // Only the running scene has bodies to move; a scene being built or the template store
    // has none yet.
    Engine* engine = Engine::TryGet();
    if (!engine || &gameObject_->scene() != &engine->scene()) return;
    if (TransformObserver* observer = engine->transformObserver())
        observer->TransformChanged(*this);
}

}  // namespace engine
