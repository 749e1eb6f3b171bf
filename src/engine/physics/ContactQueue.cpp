#include "engine/physics/ContactQueue.h"

#include <utility>

#include "engine/physics/Box2DConvert.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

using Hooks = bool ComponentTypeInfo::*;

/// Whether a component on `go` has its own handlers of that kind (the others' are empty).
bool Listens(const GameObject& go, Hooks hooks) {
    for (const auto& c : go.components())
        if (c->typeInfo().*hooks) return true;
    return false;
}

/// Calls `f` for every enabled component with its own handlers of that kind on an active
/// object, through the engine's guard (a snapshot in `targets`: handlers may add, remove or
/// disable components).
template <class F>
void SendToComponents(GameObject& go, Hooks hooks, const char* what,
                      std::vector<Ref<Component>>& targets, const std::function<void()>& before,
                      F&& f) {
    targets.clear();
    for (const auto& c : go.components())
        if (c->typeInfo().*hooks) targets.emplace_back(c.get());
    for (const auto& ref : targets) {
        Component* c = ref.get();
        if (!c || !c->isActiveAndEnabled() || !c->gameObject().activeInHierarchy()) continue;
        if (before) before();
        Engine::Guard(*c, what, [&] { f(*c); });
    }
}

}  // namespace

void ContactQueue::Record(b2Contact* contact, bool begin) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* a = ColliderOf(fa);
    Collider2D* b = ColliderOf(fb);
    if (!a || !b) return;
    using Kind = Event::Kind;
    Event e;
    const bool trigger = fa->IsSensor() || fb->IsSensor();
    e.kind = trigger ? (begin ? Kind::TriggerEnter : Kind::TriggerExit)
                     : (begin ? Kind::CollisionEnter : Kind::CollisionExit);
    e.a = a;
    e.b = b;
    if (!trigger && begin) {
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        const int n = contact->GetManifold()->pointCount;
        e.normal = FromB2(wm.normal);
        e.pointCount = n;
        for (int i = 0; i < n; ++i) {
            e.points[i] = FromB2(wm.points[i]);
            e.separations[i] = wm.separations[i];
        }
        const b2Vec2 p = n > 0 ? wm.points[0] : fa->GetBody()->GetWorldCenter();
        e.relativeVelocity = FromB2(fb->GetBody()->GetLinearVelocityFromWorldPoint(p) -
                                    fa->GetBody()->GetLinearVelocityFromWorldPoint(p));
    }
    events_.push_back(std::move(e));
}

void ContactQueue::Deliver() {
    if (delivering_) return;
    delivering_ = true;
    // Index loop: handlers may end more contacts (disabling colliders), which queue behind.
    for (size_t i = 0; i < events_.size(); ++i) {
        // Most events have no handler on either side (balloons bouncing off the ceiling).
        if (!HasHandlers(events_[i])) continue;
        // Moved out: a handler that ends a contact may make the queue grow.
        const Event e = std::move(events_[i]);
        DeliverEvent(e);
    }
    events_.clear();
    delivering_ = false;
}

bool ContactQueue::HasHandlers(const Event& e) {
    const Collider2D* a = e.a.get();
    const Collider2D* b = e.b.get();
    if (!a || !b) return false;
    const bool trigger = e.kind == Event::Kind::TriggerEnter || e.kind == Event::Kind::TriggerExit;
    const Hooks hooks =
        trigger ? &ComponentTypeInfo::hasTriggerEvents : &ComponentTypeInfo::hasCollisionEvents;
    return Listens(a->gameObject(), hooks) || Listens(b->gameObject(), hooks);
}

void ContactQueue::DeliverEvent(const Event& e) {
    using Kind = Event::Kind;
    const bool trigger = e.kind == Kind::TriggerEnter || e.kind == Kind::TriggerExit;
    const bool begin = e.kind == Kind::TriggerEnter || e.kind == Kind::CollisionEnter;
    // Each side in turn; a handler of the first may have ended the second's life.
    for (int side = 0; side < 2; ++side) {
        Collider2D* self = (side == 0 ? e.a : e.b).get();
        Collider2D* other = (side == 0 ? e.b : e.a).get();
        if (!self || !other) return;
        if (trigger) {
            const Ref<Collider2D> otherRef = other;
            SendToComponents(self->gameObject(), &ComponentTypeInfo::hasTriggerEvents,
                             begin ? "OnTriggerEnter2D" : "OnTriggerExit2D", targets_,
                             beforeHandler_, [&](Component& c) {
                                 if (Collider2D* o = otherRef.get()) {
                                     if (begin) {
                                         c.OnTriggerEnter2D(*o);
                                     } else {
                                         c.OnTriggerExit2D(*o);
                                     }
                                 }
                             });
            continue;
        }
        if (!Listens(self->gameObject(), &ComponentTypeInfo::hasCollisionEvents)) continue;
        Collision2D& collision = collision_;
        collision.contacts.clear();
        collision.collider = other;
        collision.otherCollider = self;
        collision.gameObject = &other->gameObject();
        collision.rigidbody = other->attachedRigidbody();
        collision.otherRigidbody = self->attachedRigidbody();
        // The event's normal points from a to b; each side sees it pointing at itself.
        const Vec2 normal = side == 0 ? -e.normal : e.normal;
        for (int i = 0; i < e.pointCount; ++i)
            collision.contacts.push_back({e.points[i], normal, e.separations[i]});
        collision.relativeVelocity = side == 0 ? e.relativeVelocity : -e.relativeVelocity;
        SendToComponents(self->gameObject(), &ComponentTypeInfo::hasCollisionEvents,
                         begin ? "OnCollisionEnter2D" : "OnCollisionExit2D", targets_,
                         beforeHandler_, [&](Component& c) {
                             if (begin) {
                                 c.OnCollisionEnter2D(collision);
                             } else {
                                 c.OnCollisionExit2D(collision);
                             }
                         });
    }
}

}  // namespace engine
