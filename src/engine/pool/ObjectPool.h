#pragma once

#include <deque>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {

class ObjectPool;

/// Marks a copy made by a pool. When the copy is deactivated (or its parent is, or its room
/// is destroyed) it goes back to its pool: inactive, under the pool's object.
class PooledObject : public Component {
public:
    ObjectPool* pool() const { return pool_.get(); }
    bool inPool() const { return inPool_; }
    void OnDisable() override;

private:
    friend class ObjectPool;
    Ref<ObjectPool> pool_;
    bool inPool_ = true;
};

/// A fixed number of copies of one template, made at once. It grows only when `allowGrowth`
/// is set.
class ObjectPool : public Component {
public:
    /// Scene fields: what to copy and how many.
    Ref<GameObject> prefab;
    int size = 0;
    bool allowGrowth = false;

    /// Makes the copies now (Awake does it from the fields).
    void Init(const GameObject& templateObject, int count);
    /// The next free copy, placed and activated; null when none is free (and no growth).
    GameObject* Take(Vec3 position, Quat rotation);
    int freeCount() const;
    int totalCount() const { return total_; }
    const GameObject* templateObject() const { return template_.get(); }

    void Awake() override;
    static void Register();

private:
    friend class PooledObject;
    void Return(PooledObject& copy);
    GameObject& MakeCopy();

    Ref<GameObject> template_;
    std::deque<Ref<PooledObject>> free_;
    int total_ = 0;
};

}  // namespace engine
