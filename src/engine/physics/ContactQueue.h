#pragma once
// Contact events. Box2D reports a contact's begin and end while it runs: in the step, and inside
// calls that destroy a fixture or a body, disable a body or change its type. The world must not
// change then, so the queue keeps the events and the physics system delivers them once Box2D
// has returned: after the step, or as soon as such a call is back (while both colliders still
// exist; after the next step they might not).

#include <box2d/b2_collision.h>
#include <box2d/b2_world_callbacks.h>

#include <array>
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/Collision2D.h"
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
    /// Called before each handler runs (the physics system writes the step's poses there, so
    /// handlers read them).
    void SetBeforeHandler(std::function<void()> call) { beforeHandler_ = std::move(call); }
    /// Forgets the queued events (the world is dropped: its contacts end without events).
    void Clear() { events_.clear(); }

private:
    struct Event {
        enum class Kind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };
        Kind kind;
        Ref<Collider2D> a, b;
        Vec2 normal;  // from a towards b
        // Box2D's manifolds hold at most two points: kept inline, no allocation per contact.
        std::array<Vec2, b2_maxManifoldPoints> points;
        std::array<float, b2_maxManifoldPoints> separations;
        int pointCount = 0;
        Vec2 relativeVelocity;  // b's minus a's
    };
    void Record(b2Contact* contact, bool begin);
    /// Whether both colliders are still there and one of their objects handles the event.
    static bool HasHandlers(const Event& e);
    void DeliverEvent(const Event& e);

    std::vector<Event> events_;
    std::vector<Ref<Component>> targets_;  // reused by every delivery (they never nest)
    Collision2D collision_;                // likewise, so its points keep their buffer
    std::function<void()> beforeHandler_;
    bool delivering_ = false;
};

}  // namespace engine
