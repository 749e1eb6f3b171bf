#include "engine/physics/FixtureUpkeep.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Box2DConvert.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

float AngleOf(const Transform& t) {
    float a = t.eulerAngles().z * kDeg2Rad;
    if (a > kPi) a -= 2 * kPi;
    return a;
}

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
    if (!c.registered_ || c.dirty_) return;
    c.dirty_ = true;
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

void FixtureUpkeep::Sync(const PhysicsSettings& settings) {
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
        if (c->registered_) Rebuild(*c, settings);
    }
}

void FixtureUpkeep::Rebuild(Collider2D& c, const PhysicsSettings& settings) {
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
    const Vec2 worldPos = t.position().xy();
    const float worldAngle = AngleOf(t);
    if (rb) {
        // Relative to the body's object, from transforms alone: an interpolated pose of the
        // body's object shifts both ends alike.
        const Transform& bt = rb->transform();
        const float bodyAngle = AngleOf(bt);
        frame.origin = Rotate(worldPos - bt.position().xy(), -bodyAngle);
        frame.angle = worldAngle - bodyAngle;
    }
    b2PolygonShape shape;
    c.BuildShape(frame, shape);
    const int layer = std::clamp(c.gameObject().layer(), 0, kMaxLayers - 1);

    if (c.fixture_) {
        b2Body* current = c.fixture_->GetBody();
        const bool sameBody = rb ? current == rb->body() : current == c.staticBody_;
        if (sameBody && c.fixtureTrigger_ == c.isTrigger_) {
            // Same body, same kind: change it in place, so contacts that still touch go on.
            bool moved = false;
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
            if (moved && !rb) {
                // Box2D updates no contact between a static body and a sleeping one. Wake the
                // bodies the shape touched, so contacts it has left end (a shelf moved from
                // under a resting box), and those it now reaches, so new ones begin. The static
                // body is this collider's own: all its contacts are this fixture's.
                for (b2ContactEdge* e = current->GetContactList(); e; e = e->next)
                    e->other->SetAwake(true);
                struct Waker : b2QueryCallback {
                    bool ReportFixture(b2Fixture* f) override {
                        if (f->GetBody()->GetType() != b2_staticBody) f->GetBody()->SetAwake(true);
                        return true;
                    }
                } waker;
                world_->QueryAABB(&waker, c.fixture_->GetAABB(0));
            }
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
