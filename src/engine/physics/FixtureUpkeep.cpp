#include "engine/physics/FixtureUpkeep.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Box2DConvert.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PlaneAngle.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

Vec2 Rotate(Vec2 v, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

bool SameShape(const b2PolygonShape& a, const b2PolygonShape& b) {
    if (a.m_count != b.m_count) return false;
    for (int i = 0; i < a.m_count; ++i)
        if (b2DistanceSquared(a.m_vertices[i], b.m_vertices[i]) > 1e-12f) return false;
    return true;
}

// World-space contact points (to within a millimetre, well under Box2D's slop) and normals.
bool SameContact(const b2Manifold& a, const b2Transform& aA, const b2Transform& aB,
                 const b2Manifold& b, const b2Transform& bA, const b2Transform& bB, float radiusA,
                 float radiusB) {
    if (a.pointCount != b.pointCount) return false;
    if (a.pointCount == 0) return true;
    b2WorldManifold wa, wb;
    wa.Initialize(&a, aA, radiusA, aB, radiusB);
    wb.Initialize(&b, bA, radiusA, bB, radiusB);
    constexpr float kTolerance = 1e-3f;
    if (b2Dot(wa.normal, wb.normal) < 1 - 1e-5f) return false;
    for (int i = 0; i < b.pointCount; ++i) {
        bool found = false;
        for (int j = 0; j < a.pointCount && !found; ++j)
            found = b2DistanceSquared(wb.points[i], wa.points[j]) <= kTolerance * kTolerance &&
                    std::fabs(wb.separations[i] - wa.separations[j]) <= kTolerance;
        if (!found) return false;
    }
    return true;
}

// Box2D updates no contact between a static body and a sleeping one, so a static fixture moved
// or reshaped by code wakes the sleeping bodies whose contact with it changes: those it has left
// (a shelf moved from under a resting box), those it now reaches, and those it touches
// differently. Waking only those matters: a woken body starts its wait for sleep again, so a
// collider that follows the cat every step would otherwise keep everything it passes awake.
// `before` is the static body's transform before the change; `bodies` are all bodies that are
// not static.
void WakeWhereTouchingChanged(const std::vector<Rigidbody2D*>& bodies, b2Fixture& moved,
                              const b2Transform& before) {
    b2Body& body = *moved.GetBody();
    struct Waker {
        b2Fixture* moved = nullptr;
        b2Transform before;
        // `contact` is the existing one between `moved` and `other`, or null.
        void Check(b2Fixture& other, b2Contact* contact) {
            b2Body& otherBody = *other.GetBody();
            if (otherBody.GetType() == b2_staticBody || otherBody.IsAwake()) return;
            if (!Unchanged(other, contact)) otherBody.SetAwake(true);
        }
        bool Unchanged(b2Fixture& other, b2Contact* contact) const {
            const bool sensor = moved->IsSensor() || other.IsSensor();
            if (contact) {
                b2Fixture* a = contact->GetFixtureA();
                b2Fixture* b = contact->GetFixtureB();
                const b2Transform& xfA = a->GetBody()->GetTransform();
                const b2Transform& xfB = b->GetBody()->GetTransform();
                if (sensor)
                    return contact->IsTouching() ==
                           b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, xfA, xfB);
                b2Manifold now;
                contact->Evaluate(&now, xfA, xfB);
                const b2Transform& oldA = a == moved ? before : xfA;
                const b2Transform& oldB = b == moved ? before : xfB;
                const b2Manifold none{};
                return SameContact(contact->IsTouching() ? *contact->GetManifold() : none, oldA,
                                   oldB, now, xfA, xfB, a->GetShape()->m_radius,
                                   b->GetShape()->m_radius);
            }
            // No contact yet: Box2D makes one at the next step; it must not touch unseen.
            const b2Transform& xf = moved->GetBody()->GetTransform();
            const b2Transform& otherXf = other.GetBody()->GetTransform();
            if (sensor)
                return !b2TestOverlap(moved->GetShape(), 0, other.GetShape(), 0, xf, otherXf);
            if (moved->GetType() != b2Shape::e_polygon || other.GetType() != b2Shape::e_polygon)
                return false;
            b2Manifold now;
            b2CollidePolygons(&now, static_cast<b2PolygonShape*>(moved->GetShape()), xf,
                              static_cast<b2PolygonShape*>(other.GetShape()), otherXf);
            return now.pointCount == 0;
        }
        // `f` is near the moved fixture, on a sleeping body.
        void Near(b2Fixture& f) {
            for (b2ContactEdge* e = moved->GetBody()->GetContactList(); e; e = e->next)
                if (e->contact->GetFixtureA() == &f || e->contact->GetFixtureB() == &f)
                    return;  // checked with the contacts
            Check(f, nullptr);
        }
    } waker;
    waker.moved = &moved;
    waker.before = before;
    // The static body is this collider's own: all its contacts are this fixture's.
    for (b2ContactEdge* e = body.GetContactList(); e; e = e->next) {
        b2Fixture* other = e->contact->GetFixtureA() == &moved ? e->contact->GetFixtureB()
                                                               : e->contact->GetFixtureA();
        waker.Check(*other, e->contact);
    }
    // Only sleeping bodies can need waking, and a fixture whose bounds miss the moved one's
    // cannot touch it: going through the bodies that can sleep is cheaper than asking the broad
    // phase about the whole length of a long static collider (the room's limits move every
    // step), or going through the world's bodies, most of them the furniture's static ones.
    const b2AABB& area = moved.GetAABB(0);
    for (const Rigidbody2D* rb : bodies) {
        b2Body* b = rb->body();
        if (!b || b->GetType() == b2_staticBody || b->IsAwake() || !b->IsEnabled()) continue;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (b2TestOverlap(f->GetAABB(0), area)) waker.Near(*f);
    }
}

}  // namespace

void FixtureUpkeep::Drop() {
    for (Collider2D* c : colliders_) {
        c->fixture_ = nullptr;
        c->staticBody_ = nullptr;
        c->registered_ = false;
        c->dirty_ = false;
    }
    colliders_.clear();
    dirty_.clear();
    relayered_.clear();
    world_ = nullptr;
}

void FixtureUpkeep::Add(Collider2D& c) {
    if (c.registered_) return;
    c.registered_ = true;
    colliders_.push_back(&c);
    MarkDirty(c);
}

bool FixtureUpkeep::Remove(Collider2D& c) {
    if (!c.registered_) return false;
    c.registered_ = false;
    c.dirty_ = false;
    std::erase(colliders_, &c);
    std::erase(dirty_, &c);
    std::erase(relayered_, &c);
    Destroy(c);
    return true;
}

bool FixtureUpkeep::Holds(const Collider2D& c) {
    return c.registered_;
}

void FixtureUpkeep::MarkDirty(Collider2D& c) {
    if (!c.registered_) return;
    c.movedOnly_ = false;
    if (c.dirty_) return;
    c.dirty_ = true;
    dirty_.push_back(&c);
}

void FixtureUpkeep::Moved(Collider2D& c) {
    if (c.fixture_ && !c.dirty_) {
        const auto* rb =
            reinterpret_cast<const Rigidbody2D*>(c.fixture_->GetBody()->GetUserData().pointer);
        if (rb && &rb->gameObject() == &c.gameObject() &&
            c.transform().lossyScale().xy() == c.fixtureScale_)
            return;
    }
    if (!c.registered_ || c.dirty_) return;
    c.dirty_ = true;
    c.movedOnly_ = true;
    dirty_.push_back(&c);
}

void FixtureUpkeep::Forget(Collider2D& c, b2Fixture* fixture) {
    if (c.fixture_ != fixture) return;
    c.fixture_ = nullptr;
    MarkDirty(c);
}

void FixtureUpkeep::LayerChanged(Collider2D& c) {
    if (!c.registered_ || std::find(relayered_.begin(), relayered_.end(), &c) != relayered_.end())
        return;
    relayered_.push_back(&c);
}

void FixtureUpkeep::Sync(const PhysicsSettings& settings, const std::vector<Rigidbody2D*>& bodies) {
    // Most syncs (every cast asks for one) find nothing to do: no buffer is handed round then.
    if (relayered_.empty() && dirty_.empty()) return;
    // Only colliders whose layer changed: scanning them all cost every sync (each cast's too).
    const std::vector<Collider2D*> relayered = std::move(relayered_);
    relayered_.clear();
    for (Collider2D* c : relayered) {
        if (!c->fixture_) continue;
        const int layer = std::clamp(c->gameObject().layer(), 0, kMaxLayers - 1);
        if (layer != c->fixtureLayer_) {
            b2Filter filter;
            filter.categoryBits = static_cast<uint16_t>(1u << layer);
            filter.maskBits = settings.CollisionMask(layer);
            c->fixture_->SetFilterData(filter);
            c->fixtureLayer_ = layer;
        }
    }
    const std::vector<Collider2D*> dirty = std::move(dirty_);
    dirty_.clear();
    for (Collider2D* c : dirty) {
        c->dirty_ = false;
        if (c->registered_) Rebuild(*c, settings, bodies);
        c->movedOnly_ = false;
    }
}

void FixtureUpkeep::Rebuild(Collider2D& c, const PhysicsSettings& settings,
                            const std::vector<Rigidbody2D*>& bodies) {
    // The nearest enabled body on this object or above holds the fixture.
    Rigidbody2D* rb = nullptr;
    for (GameObject* o = &c.gameObject(); o && !rb; o = o->parent())
        for (const auto& comp : o->components())
            if (auto* r = Rigidbody2D::Of(*comp); r && r->body()) {
                rb = r;
                break;
            }

    const Transform& t = c.transform();
    ColliderFrame frame;
    const Vec3 scale = t.lossyScale();
    frame.scale = {scale.x, scale.y};
    if (!rb && c.movedOnly_ && c.fixture_ && c.fixture_->GetBody() == c.staticBody_ &&
        frame.scale == c.fixtureScale_) {
        // A static collider only moved (the room's limits, every step): the shape on its own
        // body stands, so only the body moves, as the full rebuild below would move it.
        b2Body& body = *c.staticBody_;
        const b2Transform before = body.GetTransform();
        const b2Vec2 p = ToB2(t.position().xy());
        const float angle = PlaneAngle(t);
        c.fixture_->SetFriction(c.friction_);
        c.fixture_->SetRestitution(c.bounciness_);
        if (b2DistanceSquared(p, body.GetPosition()) <= 1e-12f &&
            std::fabs(angle - body.GetAngle()) <= 1e-6f)
            return;
        body.SetTransform(p, angle);
        WakeWhereTouchingChanged(bodies, *c.fixture_, before);
        return;
    }
    // A collider on its body's own object sits at the body's origin: only its scale matters, and
    // the walks up the parents for both poses are saved (the cat's scarf is rebuilt every frame).
    const bool onBodyObject = rb && &rb->gameObject() == &c.gameObject();
    Vec2 worldPos;
    float worldAngle = 0;
    if (!onBodyObject) {
        worldPos = t.position().xy();
        worldAngle = PlaneAngle(t);
    }
    if (rb && !onBodyObject) {
        // Relative to the body's object, from transforms alone: an interpolated pose of the
        // body's object shifts both ends alike.
        const Transform& bt = rb->transform();
        const float bodyAngle = PlaneAngle(bt);
        frame.origin = Rotate(worldPos - bt.position().xy(), -bodyAngle);
        frame.angle = worldAngle - bodyAngle;
    }
    b2PolygonShape shape;
    c.BuildShape(frame, shape);
    c.fixtureScale_ = frame.scale;
    const int layer = std::clamp(c.gameObject().layer(), 0, kMaxLayers - 1);

    if (c.fixture_) {
        b2Body* current = c.fixture_->GetBody();
        const bool sameBody = rb ? current == rb->body() : current == c.staticBody_;
        if (sameBody && c.fixtureTrigger_ == c.isTrigger_) {
            // Same body, same kind: change it in place, so contacts that still touch go on.
            bool moved = false;
            const b2Transform before = current->GetTransform();
            if (!rb) {
                const b2Vec2 p = ToB2(worldPos);
                if (b2DistanceSquared(p, current->GetPosition()) > 1e-12f ||
                    std::fabs(worldAngle - current->GetAngle()) > 1e-6f) {
                    current->SetTransform(p, worldAngle);
                    moved = true;
                }
            }
            auto* existing = static_cast<b2PolygonShape*>(c.fixture_->GetShape());
            if (!SameShape(*existing, shape)) {
                *existing = shape;
                // Refreshes the broad-phase proxies for the new shape.
                current->SetTransform(current->GetPosition(), current->GetAngle());
                if (rb) {
                    rb->ApplyMass();
                    current->SetAwake(true);
                }
                moved = true;
            }
            c.fixture_->SetFriction(c.friction_);
            c.fixture_->SetRestitution(c.bounciness_);
            if (moved && !rb) WakeWhereTouchingChanged(bodies, *c.fixture_, before);
            return;
        }
        Destroy(c);
    }

    b2Body* body = rb ? rb->body() : nullptr;
    if (!body) {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = ToB2(worldPos);
        def.angle = worldAngle;
        c.staticBody_ = world_->CreateBody(&def);
        body = c.staticBody_;
    }
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = c.isTrigger_ ? 0.0f : 1.0f;  // triggers do not move the centre of mass
    fd.friction = c.friction_;
    fd.restitution = c.bounciness_;
    fd.isSensor = c.isTrigger_;
    fd.filter.categoryBits = static_cast<uint16_t>(1u << layer);
    fd.filter.maskBits = settings.CollisionMask(layer);
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    c.fixture_ = body->CreateFixture(&fd);
    c.fixtureLayer_ = layer;
    c.fixtureTrigger_ = c.isTrigger_;
    if (rb) rb->ApplyMass();
}

void FixtureUpkeep::Destroy(Collider2D& c) {
    if (!world_) return;
    if (b2Fixture* f = c.fixture_) {
        c.fixture_ = nullptr;
        b2Body* body = f->GetBody();
        // Box2D ends the fixture's contacts here (the listener queues their end events).
        body->DestroyFixture(f);
        if (auto* rb = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer)) rb->ApplyMass();
    }
    if (c.staticBody_) {
        world_->DestroyBody(c.staticBody_);
        c.staticBody_ = nullptr;
    }
}

}  // namespace engine
