#pragma once
// Contact events. Box2D reports a contact's begin and end while it runs: in the step, and inside
// calls that destroy a fixture or a body, disable a body or change its type. The world must not
// change then, so the queue keeps the events and the physics system delivers them once Box2D
// has returned: after the step, or as soon as such a call is back (while both colliders still
// exist; after the next step they might not).

#include <box2d/b2_world_callbacks.h>

#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Object.h"

namespace engine {

class Component;

class Collider2D;

class ContactQueue : public b2ContactListener {
public:
    /// Box2D's callbacks: each queues an event.
    void BeginContact(b2Contact* contact) override { Record(contact, true); }
    void EndContact(b2Contact* contact) override { Record(contact, false); }

    /// Calls the handlers of the queued events in the order Box2D raised them, on every enabled
    /// component of both objects (OnTriggerEnter2D and OnTriggerExit2D for triggers,
    /// OnCollisionEnter2D and OnCollisionExit2D otherwise), each through the engine's guard.
    /// Events the handlers cause (a collider disabled) queue behind and go out in the same
    /// delivery; a delivery asked for while one runs does nothing.
    void Deliver();
    /// Forgets the queued events (the world is dropped: its contacts end without events).
    void Clear() { events_.clear(); }

private:
    struct Event {
        enum class Kind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };
        Kind kind;
        Ref<Collider2D> a, b;
        Vec2 normal;  // from a towards b
        std::vector<Vec2> points;
        std::vector<float> separations;
        Vec2 relativeVelocity;  // b's minus a's
    };
    void Record(b2Contact* contact, bool begin);
    void DeliverEvent(const Event& e);

    std::vector<Event> events_;
    std::vector<Ref<Component>> targets_;  // reused by every delivery (they never nest)
    bool delivering_ = false;
};

}  // namespace engine
