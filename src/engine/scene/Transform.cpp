#include "engine/scene/Transform.h"

#include <algorithm>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ScenePath.h"
#include "engine/scene/SceneWalk.h"
#include "engine/scene/TransformObserver.h"

namespace engine {

namespace {
Vec3 SafeDivide(Vec3 v, Vec3 s) {
    auto d = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : 0.0f; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}
}  // namespace

Transform::WorldPose Transform::World() const {
    if (!parent_) return {localPosition_, localRotation_, localScale_};
    const WorldPose p = parent_->World();
    return {p.position + p.rotation * Vec3::Scale(p.scale, localPosition_),
            (p.rotation * localRotation_).normalized(), Vec3::Scale(p.scale, localScale_)};
}

Vec3 Transform::position() const {
    return World().position;
}

void Transform::setPosition(Vec3 world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
    Changed();
}

void Transform::setLocalPosition(Vec3 local) {
    localPosition_ = local;
    Changed();
}

Quat Transform::rotation() const {
    return parent_ ? (parent_->rotation() * localRotation_).normalized() : localRotation_;
}

void Transform::setRotation(Quat world) {
    localRotation_ = parent_ ? (parent_->rotation().inverse() * world).normalized() : world;
    Changed();
}

void Transform::setLocalRotation(Quat local) {
    localRotation_ = local;
    Changed();
}

void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    Changed();
}

void Transform::SetPositionAndRotation(Vec3 world, Quat rot) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
    localRotation_ = parent_ ? (parent_->rotation().inverse() * rot).normalized() : rot;
    Changed();
}

void Transform::SetPlanePose(Vec2 world, std::optional<Quat> rot) {
    if (!parent_) {
        localPosition_ = {world, localPosition_.z};
        if (rot) localRotation_ = *rot;
    } else {
        const WorldPose p = parent_->World();
        const float z = (p.position + p.rotation * Vec3::Scale(p.scale, localPosition_)).z;
        const Quat inverse = p.rotation.inverse();
        localPosition_ = SafeDivide(inverse * (Vec3{world, z} - p.position), p.scale);
        if (rot) localRotation_ = (inverse * *rot).normalized();
    }
    Changed();
}

Vec3 Transform::lossyScale() const {
    return World().scale;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    const WorldPose w = World();
    return w.position + w.rotation * Vec3::Scale(w.scale, local);
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    const WorldPose w = World();
    return SafeDivide(w.rotation.inverse() * (world - w.position), w.scale);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    Scene& scene = gameObject_->scene();
    if (parent_) {
        std::erase(parent_->children_, this);
    } else {
        scene.RemoveRoot(gameObject_);
    }
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        scene.AddRoot(gameObject_);
    }
    if (worldPositionStays) {
        localPosition_ = parent_ ? parent_->InverseTransformPoint(worldPos) : worldPos;
        localRotation_ =
            parent_ ? (parent_->rotation().inverse() * worldRot).normalized() : worldRot;
        localScale_ = parent_ ? SafeDivide(worldScale, parent_->lossyScale()) : worldScale;
    }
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
    // Only the running scene has bodies to move; a scene being built or the template store
    // has none yet.
    Engine* engine = Engine::TryGet();
    if (!engine || &gameObject_->scene() != &engine->scene()) return;
    if (TransformObserver* observer = engine->transformObserver())
        observer->TransformChanged(*this);
}

}  // namespace engine
