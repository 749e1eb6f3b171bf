#pragma once
// The colliders' fixtures. A collider's fixture is on the body of the nearest Rigidbody2D on its
// object or above it, or on a static body of its own when there is none. What code changes (a
// collider enabled, reshaped or moved, a body enabled or disabled above it) marks the collider,
// and the next sync rebuilds the marked ones, before any step or cast.
//
// A changed offset or size reshapes the fixture in place, so contacts that still touch go on. A
// static collider reshaped or moved wakes the sleeping bodies of its old and its new place, so
// the contacts it left end and new ones begin in the next step. A fixture that moves to another
// body ends its contacts when it moves; those end events go out after the next step.

#include <vector>

class b2Fixture;
class b2World;

namespace engine {

class Collider2D;
class PhysicsSettings;
class Rigidbody2D;

class FixtureUpkeep {
public:
    /// The world the fixtures are made in (made on first use, dropped with its scene).
    void Attach(b2World& world) { world_ = &world; }
    /// Forgets every collider without touching Box2D (the world is dropped).
    void Drop();

    /// An enabled collider: its fixture is made at the next sync.
    void Add(Collider2D& c);
    /// Destroys the collider's fixture (Box2D ends its contacts, and the contact queue hears of
    /// each) and forgets it. False when it was not added.
    bool Remove(Collider2D& c);
    /// Whether the collider was added and not removed since.
    static bool Holds(const Collider2D& c);
    /// The collider's fixture is rebuilt at the next sync.
    void MarkDirty(Collider2D& c);
    /// Code moved the collider's object or one above it: its fixture is rebuilt at the next sync,
    /// unless it sits on its own object's body at the scale it was built at (the body's teleport
    /// carries it).
    void Moved(Collider2D& c);
    /// Box2D destroyed `fixture` with its body: the collider finds its new body at the next sync.
    void Forget(Collider2D& c, b2Fixture* fixture);

    /// The layer of the collider's object changed: its fixture is refiltered at the next sync.
    void LayerChanged(Collider2D& c);
    /// Applies changed layers, then rebuilds the marked fixtures; `bodies` are the world's
    /// bodies that are not static (those a moved static collider may have to wake).
    void Sync(const PhysicsSettings& settings, const std::vector<Rigidbody2D*>& bodies);
    /// Whether the next Sync has fixtures to rebuild or refilter.
    bool pending() const { return !dirty_.empty() || !relayered_.empty(); }

private:
    void Rebuild(Collider2D& c, const PhysicsSettings& settings,
                 const std::vector<Rigidbody2D*>& bodies);
    void Destroy(Collider2D& c);

    b2World* world_ = nullptr;
    std::vector<Collider2D*> colliders_;
    std::vector<Collider2D*> dirty_;
    std::vector<Collider2D*> relayered_;
};

}  // namespace engine
