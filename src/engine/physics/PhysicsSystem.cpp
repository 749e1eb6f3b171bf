#include "engine/physics/PhysicsSystem.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Box2DConvert.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/ContactQueue.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

PhysicsSystem* g_current = nullptr;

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

template <class F>
void WalkSubtree(GameObject& root, F&& f) {
    f(root);
    for (size_t i = 0; i < root.transform().childCount(); ++i)
        WalkSubtree(root.transform().GetChild(i)->gameObject(), f);
}

}  // namespace

// ---------------------------------------------------------------- Box2D callbacks

// Box2D destroyed these with a body: the components build them again when they can.
class PhysicsSystem::DestructionListener : public b2DestructionListener {
public:
    explicit DestructionListener(PhysicsSystem& physics) : physics_(physics) {}

    void SayGoodbye(b2Joint* joint) override {
        if (auto* j = reinterpret_cast<HingeJoint2D*>(joint->GetUserData().pointer)) {
            physics_.ForgetJoint(*j);
        }
    }
    void SayGoodbye(b2Fixture* fixture) override {
        if (Collider2D* c = ColliderOf(fixture)) physics_.ForgetFixture(*c, fixture);
    }

private:
    PhysicsSystem& physics_;
};

// ---------------------------------------------------------------- the system

PhysicsSystem::PhysicsSystem()
    : contacts_(std::make_unique<ContactQueue>()),
      destructionListener_(std::make_unique<DestructionListener>(*this)) {
    g_current = this;
}

PhysicsSystem::~PhysicsSystem() {
    DropWorld();
    if (g_current == this) g_current = nullptr;
}

PhysicsSystem* PhysicsSystem::Current() {
    return g_current;
}

void PhysicsSystem::EnsureSettings() {
    // The engine's first scene is made before any system, so it is read on first use.
    if (settingsRead_) return;
    if (auto* engine = Engine::TryGet()) {
        settings_.Read(engine->scene());
        settingsRead_ = true;
    }
}

void PhysicsSystem::EnsureWorld() {
    if (world_) return;
    EnsureSettings();
    world_ = std::make_unique<b2World>(ToB2(settings_.gravity()));
    world_->SetContactListener(contacts_.get());
    world_->SetDestructionListener(destructionListener_.get());
}

b2World& PhysicsSystem::world() {
    EnsureWorld();
    return *world_;
}

int PhysicsSystem::bodyCount() const {
    return world_ ? world_->GetBodyCount() : 0;
}

b2Body& PhysicsSystem::groundBody() {
    if (!ground_) {
        b2BodyDef def;
        ground_ = world().CreateBody(&def);
    }
    return *ground_;
}

void PhysicsSystem::DropWorld() {
    // Box2D's destructor calls no listener, so nothing is delivered for the old scene.
    for (Rigidbody2D* rb : bodies_)
        rb->body_ = nullptr;
    for (Collider2D* c : colliders_) {
        c->fixture_ = nullptr;
        c->staticBody_ = nullptr;
        c->registered_ = false;
        c->dirty_ = false;
    }
    for (HingeJoint2D* j : joints_) {
        j->joint_ = nullptr;
        j->registered_ = false;
        j->dirty_ = false;
    }
    bodies_.clear();
    colliders_.clear();
    joints_.clear();
    dirtyColliders_.clear();
    dirtyJoints_.clear();
    moved_.clear();
    contacts_->Clear();
    ground_ = nullptr;
    world_.reset();
}

void PhysicsSystem::SceneUnloading(Scene&) {
    unloading_ = true;
    DropWorld();
}

void PhysicsSystem::SceneBuilt(Scene& scene) {
    unloading_ = false;
    DropWorld();
    settings_.Read(scene);
    settingsRead_ = true;
}

void PhysicsSystem::setGravity(Vec2 gravity) {
    EnsureSettings();
    settings_.setGravity(gravity);
    if (!world_) return;
    world_->SetGravity(ToB2(gravity));
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

// ---------------------------------------------------------------- components

void PhysicsSystem::Add(Rigidbody2D& rb) {
    if (unloading_ || std::find(bodies_.begin(), bodies_.end(), &rb) != bodies_.end()) return;
    EnsureWorld();
    rb.CreateBody(*this);
    bodies_.push_back(&rb);
    bodiesSorted_ = false;
    MarkSubtreeDirty(rb.gameObject());
    for (HingeJoint2D* j : joints_)
        if (!j->joint_) MarkDirty(*j);
}

void PhysicsSystem::Remove(Rigidbody2D& rb) {
    const auto it = std::find(bodies_.begin(), bodies_.end(), &rb);
    if (it == bodies_.end()) return;
    bodies_.erase(it);
    // Its fixtures and joints go with the body (the listener hears of each); the colliders
    // find their new body at the next sync.
    rb.DestroyBody(*this);
    DeliverEvents();
}

void PhysicsSystem::Add(Collider2D& c) {
    if (unloading_ || c.registered_) return;
    EnsureWorld();
    c.registered_ = true;
    colliders_.push_back(&c);
    MarkDirty(c);
}

void PhysicsSystem::Remove(Collider2D& c) {
    if (!c.registered_) return;
    c.registered_ = false;
    c.dirty_ = false;
    std::erase(colliders_, &c);
    std::erase(dirtyColliders_, &c);
    DestroyFixture(c);
    DeliverEvents();
}

void PhysicsSystem::MarkDirty(Collider2D& c) {
    if (!c.registered_ || c.dirty_) return;
    c.dirty_ = true;
    dirtyColliders_.push_back(&c);
}

void PhysicsSystem::Add(HingeJoint2D& j) {
    if (unloading_ || j.registered_) return;
    EnsureWorld();
    j.registered_ = true;
    joints_.push_back(&j);
    MarkDirty(j);
}

void PhysicsSystem::Remove(HingeJoint2D& j) {
    if (!j.registered_) return;
    j.registered_ = false;
    j.dirty_ = false;
    std::erase(joints_, &j);
    std::erase(dirtyJoints_, &j);
    DestroyJoint(j);
}

void PhysicsSystem::MarkDirty(HingeJoint2D& j) {
    if (!j.registered_ || j.dirty_) return;
    j.dirty_ = true;
    dirtyJoints_.push_back(&j);
}

void PhysicsSystem::RemakeJoint(HingeJoint2D& j) {
    DestroyJoint(j);
    MarkDirty(j);
}

void PhysicsSystem::ForgetJoint(HingeJoint2D& j) {
    j.joint_ = nullptr;
    MarkDirty(j);
}

void PhysicsSystem::ForgetFixture(Collider2D& c, b2Fixture* fixture) {
    if (c.fixture_ != fixture) return;
    c.fixture_ = nullptr;
    MarkDirty(c);
}

void PhysicsSystem::MarkSubtreeDirty(GameObject& root) {
    WalkSubtree(root, [&](GameObject& go) {
        for (const auto& comp : go.components())
            if (auto* c = dynamic_cast<Collider2D*>(comp.get())) MarkDirty(*c);
    });
}

// ---------------------------------------------------------------- keeping Box2D in step

void PhysicsSystem::TransformChanged(Transform& t) {
    if (writingPoses_ || !world_ || unloading_) return;
    GameObject& go = t.gameObject();
    if (!moved_.empty() && moved_.back() == &go) return;
    moved_.emplace_back(&go);
}

void PhysicsSystem::HandleMoved(GameObject& root) {
    WalkSubtree(root, [&](GameObject& go) {
        for (const auto& comp : go.components()) {
            if (auto* rb = dynamic_cast<Rigidbody2D*>(comp.get())) {
                if (!rb->body_) continue;
                if (BodyDepth(*rb) != std::pair{rb->depth_, rb->nested_})
                    bodiesSorted_ = false;  // re-parented
                const Rigidbody2D::Pose pose = rb->TransformPose();
                // Only what code changed is a teleport: a scale change or a re-parent keeping the
                // world pose leaves the body alone, and setting only the rotation keeps the
                // body's own position (not the interpolated one the transform shows).
                const float tolerance = 1e-5f + 1e-6f * std::max(std::fabs(pose.position.x),
                                                                 std::fabs(pose.position.y));
                const bool moved = (pose.position - rb->shown_.position).magnitude() > tolerance;
                const bool turned =
                    std::fabs(std::remainder(pose.angle - rb->shown_.angle, 2 * kPi)) > 1e-4f;
                if (!moved && !turned) continue;
                Rigidbody2D::Pose target = rb->current_;
                if (moved) target.position = pose.position;
                if (turned) target.angle = pose.angle;
                rb->body_->SetTransform(ToB2(target.position), target.angle);
                rb->body_->SetAwake(true);
                if (moved) {
                    rb->previous_ = rb->current_ = target;
                } else {
                    rb->previous_.angle = rb->current_.angle = target.angle;
                }
                rb->shown_ = pose;
            } else if (auto* c = dynamic_cast<Collider2D*>(comp.get())) {
                MarkDirty(*c);
            }
        }
    });
}

void PhysicsSystem::SyncTransforms() {
    if (!world_ || syncing_ || inStep_ || unloading_) return;
    syncing_ = true;
    while (!moved_.empty()) {
        const std::vector<Ref<GameObject>> moved = std::move(moved_);
        moved_.clear();
        for (const auto& ref : moved)
            if (GameObject* go = ref.get()) HandleMoved(*go);
    }
    for (Collider2D* c : colliders_) {
        if (!c->fixture_) continue;
        const int layer = std::clamp(c->gameObject().layer(), 0, kMaxLayers - 1);
        if (layer != c->fixtureLayer_) {
            b2Filter filter;
            filter.categoryBits = static_cast<uint16_t>(1u << layer);
            filter.maskBits = settings_.CollisionMask(layer);
            c->fixture_->SetFilterData(filter);
            c->fixtureLayer_ = layer;
        }
    }
    const std::vector<Collider2D*> dirty = std::move(dirtyColliders_);
    dirtyColliders_.clear();
    for (Collider2D* c : dirty) {
        c->dirty_ = false;
        if (c->registered_) RebuildFixture(*c);
    }
    const std::vector<HingeJoint2D*> joints = std::move(dirtyJoints_);
    dirtyJoints_.clear();
    for (HingeJoint2D* j : joints) {
        j->dirty_ = false;
        if (j->registered_) RebuildJoint(*j);
    }
    if (!bodiesSorted_) SortBodies();
    syncing_ = false;
}

void PhysicsSystem::RebuildFixture(Collider2D& c) {
    // The nearest enabled body on this object or above holds the fixture.
    Rigidbody2D* rb = nullptr;
    for (GameObject* o = &c.gameObject(); o && !rb; o = o->parent())
        for (const auto& comp : o->components())
            if (auto* r = dynamic_cast<Rigidbody2D*>(comp.get()); r && r->body_) {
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
        const bool sameBody = rb ? current == rb->body_ : current == c.staticBody_;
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
        DestroyFixture(c);
    }

    b2Body* body = rb ? rb->body_ : nullptr;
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
    fd.filter.maskBits = settings_.CollisionMask(layer);
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    c.fixture_ = body->CreateFixture(&fd);
    c.fixtureLayer_ = layer;
    c.fixtureTrigger_ = c.isTrigger_;
    if (rb) rb->ApplyMass();
}

void PhysicsSystem::DestroyFixture(Collider2D& c) {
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

void PhysicsSystem::RebuildJoint(HingeJoint2D& j) {
    if (j.joint_ || !j.isActiveAndEnabled()) return;
    Rigidbody2D* rb = j.GetComponent<Rigidbody2D>();
    if (!rb) {
        if (!j.warned_) Log::Warning("HingeJoint2D on \"{}\" needs a Rigidbody2D", j.name());
        j.warned_ = true;
        return;
    }
    if (!rb->body_) return;
    b2Body* other = nullptr;
    if (j.connectedBody_ == Ref<Rigidbody2D>()) {
        other = &groundBody();
    } else if (Rigidbody2D* cb = j.connectedBody_.get(); cb && cb->body_) {
        other = cb->body_;
    }
    if (!other || other == rb->body_) return;
    if (std::isnan(j.connectedAnchor_.x))
        j.connectedAnchor_ =
            FromB2(other->GetLocalPoint(rb->body_->GetWorldPoint(ToB2(j.anchor_))));
    b2RevoluteJointDef def;
    def.bodyA = rb->body_;
    def.bodyB = other;
    def.localAnchorA = ToB2(j.anchor_);
    def.localAnchorB = ToB2(j.connectedAnchor_);
    def.referenceAngle = other->GetAngle() - rb->body_->GetAngle();
    def.collideConnected = j.enableCollision_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    j.joint_ = world_->CreateJoint(&def);
}

void PhysicsSystem::DestroyJoint(HingeJoint2D& j) {
    if (j.joint_ && world_) world_->DestroyJoint(j.joint_);
    j.joint_ = nullptr;
}

std::pair<int, bool> PhysicsSystem::BodyDepth(const Rigidbody2D& rb) {
    int depth = 0;
    bool nested = false;
    for (GameObject* o = rb.gameObject().parent(); o; o = o->parent()) {
        ++depth;
        if (auto* above = o->GetComponent<Rigidbody2D>(); above && above->body_) nested = true;
    }
    return {depth, nested};
}

void PhysicsSystem::SortBodies() {
    for (Rigidbody2D* rb : bodies_)
        std::tie(rb->depth_, rb->nested_) = BodyDepth(*rb);
    std::stable_sort(
        bodies_.begin(), bodies_.end(),
        [](const Rigidbody2D* a, const Rigidbody2D* b) { return a->depth_ < b->depth_; });
    bodiesSorted_ = true;
}

// ---------------------------------------------------------------- the frame

void PhysicsSystem::BeginFrame() {
    // Fixed-step code reads the physics poses, not last frame's interpolated ones.
    if (!world_) return;
    SyncTransforms();
    writingPoses_ = true;
    for (Rigidbody2D* rb : bodies_)
        if (rb->body_ && (rb->nested_ || !(rb->current_ == rb->shown_)))
            rb->WritePose(rb->current_);
    writingPoses_ = false;
}

void PhysicsSystem::FixedStep(float dt) {
    if (!world_) return;
    SyncTransforms();
    inStep_ = true;
    world_->Step(dt, kVelocityIterations, kPositionIterations);
    inStep_ = false;
    WritePhysicsPoses();
    DeliverEvents();
}

void PhysicsSystem::WritePhysicsPoses() {
    writingPoses_ = true;
    for (Rigidbody2D* rb : bodies_) {
        if (!rb->body_) continue;
        const Rigidbody2D::Pose pose{FromB2(rb->body_->GetPosition()), rb->body_->GetAngle()};
        rb->previous_ = rb->current_;
        rb->current_ = pose;
        if (rb->nested_ || !(pose == rb->shown_)) rb->WritePose(pose);
    }
    writingPoses_ = false;
}

void PhysicsSystem::AfterFixedSteps() {
    if (!world_) return;
    SyncTransforms();
    const float f = Time::fixedStepFraction;
    writingPoses_ = true;
    for (Rigidbody2D* rb : bodies_) {
        if (!rb->body_) continue;
        Rigidbody2D::Pose pose = rb->current_;
        if (rb->interpolate_ && !(rb->previous_ == rb->current_)) {
            const float turn = std::remainder(rb->current_.angle - rb->previous_.angle, 2 * kPi);
            pose.position = Vec2::Lerp(rb->previous_.position, rb->current_.position, f);
            pose.angle = rb->previous_.angle + turn * f;
        }
        if (rb->nested_ || !(pose == rb->shown_)) rb->WritePose(pose);
    }
    writingPoses_ = false;
}

// ---------------------------------------------------------------- events

void PhysicsSystem::DeliverEvents() {
    if (inStep_ || syncing_) return;
    contacts_->Deliver();
}

}  // namespace engine
