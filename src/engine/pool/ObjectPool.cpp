/*
 * Hands out copies of a template and takes them back when they are disabled. Init fills free_ with
 * inactive copies, and Take activates the one at the front. Disabling a copy reaches Return
 * through its PooledObject marker, which queues it at the back, so the copy waiting longest is
 * reused first. inPool_ keeps a copy from being queued twice.
 */
#include "engine/pool/ObjectPool.h"

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

void PooledObject::OnDisable() {
    if (ObjectPool* p = pool_.get()) p->Return(*this);
}

void ObjectPool::Register() {
    ComponentRegistry::Register<PooledObject>("PooledObject");
    ComponentRegistry::Register<ObjectPool>("ObjectPool")
        .Field("prefab", &ObjectPool::prefab)
        .Field("size", &ObjectPool::size)
        .Field("allowGrowth", &ObjectPool::allowGrowth);
}

void ObjectPool::Awake() {
    // A pool already filled through Init is not filled again.
    if (prefab && size > 0 && total_ == 0) Init(*prefab, size);
}

void ObjectPool::Init(const GameObject& templateObject, int count) {
    template_ = const_cast<GameObject*>(&templateObject);
    for (int i = 0; i < count; ++i)
        MakeCopy();
}

GameObject& ObjectPool::MakeCopy() {
    GameObject& copy = Instantiate(*template_, &transform());
    copy.SetActive(false);
    PooledObject* marker = copy.GetComponent<PooledObject>();
    if (!marker) marker = &copy.AddComponent<PooledObject>();
    marker->pool_ = this;
    marker->inPool_ = true;
    free_.push_back(marker);
    ++total_;
    return copy;
}

int ObjectPool::freeCount() const {
    int n = 0;
    for (const auto& r : free_)
        if (r) ++n;
    return n;
}

GameObject* ObjectPool::Take(Vec3 position, Quat rotation) {
    // Copies destroyed while waiting leave null references, dropped here once they reach the
    // front.
    while (!free_.empty() && !free_.front())
        free_.pop_front();
    if (free_.empty()) {
        if (!allowGrowth || !template_) return nullptr;
        MakeCopy();
    }
    PooledObject* marker = free_.front().get();
    free_.pop_front();
    marker->inPool_ = false;
    GameObject& go = marker->gameObject();
    // Placed before activation, so code run by enabling sees the new pose.
    go.transform().SetPositionAndRotation(position, rotation);
    go.SetActive(true);
    return &go;
}

void ObjectPool::Return(PooledObject& copy) {
    if (copy.inPool_) return;
    // Set before SetActive(false), whose OnDisable can call Return again; that inner call then
    // stops at the check above.
    copy.inPool_ = true;
    GameObject& go = copy.gameObject();
    if (go.activeSelf()) go.SetActive(false);
    // A pool being torn down keeps nothing; the copy dies with whatever holds it.
    if (gameObject().isDestroying() || go.isDestroying()) return;
    if (go.transform().parent() != &transform()) go.transform().SetParent(&transform(), false);
    free_.push_back(&copy);
}

}  // namespace engine
