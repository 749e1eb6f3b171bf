/*
 * Ties the component's stored settings to a Box2D body that may or may not exist. Setters store
 * the value and also pass it on when there is a body, so changes made without one take effect when
 * CreateBody copies the fields. Velocities are read from the body while it lives and from the
 * fields otherwise. Calls that make Box2D weigh the body anew are followed by ApplyMass, which
 * puts the chosen mass back.
 */
#include "engine/physics/Rigidbody2D.h"

#include <box2d/box2d.h>

#include <optional>

#include "engine/physics/Box2DConvert.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/PlaneAngle.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace engine {

// A body still present here is taken out through the system, which also delivers the contact
// events its removal raises.
Rigidbody2D::~Rigidbody2D() {
    if (auto* physics = PhysicsSystem::Current(); physics && body_) physics->Remove(*this);
}

void Rigidbody2D::Register() {
    ComponentRegistry::Register<Rigidbody2D>("Rigidbody2D")
        .Field("isKinematic", &Rigidbody2D::isKinematic_)
        .Field("velocity", &Rigidbody2D::velocity_)
        .Field("angularVelocity", &Rigidbody2D::angularVelocity_)
        .Field("gravityScale", &Rigidbody2D::gravityScale_)
        .Field("simulated", &Rigidbody2D::simulated_)
        .Field("mass", &Rigidbody2D::mass_)
        .Field("drag", &Rigidbody2D::drag_)
        .Field("angularDrag", &Rigidbody2D::angularDrag_)
        .Field("freezeRotation", &Rigidbody2D::freezeRotation_)
        .Field("interpolate", &Rigidbody2D::interpolate_);
}

void Rigidbody2D::OnEnable() {
    if (auto* physics = PhysicsSystem::Current()) physics->Add(*this);
}

void Rigidbody2D::OnDisable() {
    if (auto* physics = PhysicsSystem::Current()) physics->Remove(*this);
}

void Rigidbody2D::CreateBody(b2World& world) {
    const Pose pose = TransformPose();
    b2BodyDef def;
    def.type = isKinematic_ ? b2_kinematicBody : b2_dynamicBody;
    def.position = ToB2(pose.position);
    def.angle = pose.angle;
    def.linearVelocity = ToB2(velocity_);
    def.angularVelocity = angularVelocity_ * kDeg2Rad;
    def.linearDamping = drag_;
    def.angularDamping = angularDrag_;
    def.gravityScale = gravityScale_;
    def.fixedRotation = freezeRotation_;
    def.enabled = simulated_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_ = world.CreateBody(&def);
    // No step has run yet, so all three poses start equal and interpolating between them cannot
    // sweep in from the origin.
    previous_ = current_ = shown_ = pose;
    // There are no fixtures yet, so a dynamic body gets a point mass: with mass_ 5, the fallback
    // of 1 is scaled to 5 and the inertia stays 0.
    ApplyMass();
}

void Rigidbody2D::DestroyBody() {
    if (!body_) return;
    // Both getters read the live body, so this must come before body_ is cleared; the next
    // CreateBody then resumes with the same motion.
    velocity_ = velocity();
    angularVelocity_ = angularVelocity();
    b2Body* body = body_;
    // Cleared first because Box2D calls listeners from inside DestroyBody, and code they reach
    // must not find a body that is half gone.
    body_ = nullptr;
    body->GetWorld()->DestroyBody(body);
}

void Rigidbody2D::ApplyMass() {
    if (!body_ || body_->GetType() != b2_dynamicBody) return;
    // Starts again from the fixtures' densities, so the centre and inertia fit the present
    // fixtures and not those of an earlier call.
    body_->ResetMassData();
    b2MassData md;
    body_->GetMassData(&md);
    bool changed = false;
    if (md.mass <= 0) {
        // Only triggers, or no collider: Box2D leaves such a body massless, and a massless
        // dynamic body never moves. Weigh it by its triggers' shapes, or as a point of unit mass.
        md = {};
        for (const b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) {
            b2MassData shape;
            f->GetShape()->ComputeMass(&shape, 1.0f);
            md.mass += shape.mass;
            md.center += shape.mass * shape.center;
            md.I += shape.I;
        }
        // The loop summed centres weighted by mass. Shapes of mass 1 at x = 0 and mass 3 at x = 4
        // give 12 / 4 = 3. With no mass at all the division is skipped.
        if (md.mass > 0) {
            md.center *= 1.0f / md.mass;
        } else {
            md = {1.0f, {0, 0}, 0};
        }
        changed = true;
    }
    // Mass and inertia scale together and the centre stays: a body weighing 2 with inertia 4 and
    // mass_ 6 gets k = 3, so inertia 12.
    if (mass_ > 0) {
        const float k = mass_ / md.mass;
        md.mass = mass_;
        md.I *= k;
        changed = true;
    }
    if (changed) body_->SetMassData(&md);
}

Rigidbody2D::Pose Rigidbody2D::TransformPose() const {
    const Transform& t = transform();
    return {t.position().xy(), PlaneAngle(t)};
}

void Rigidbody2D::WritePose(const Pose& pose) {
    std::optional<Quat> rotation;
    // Left empty for a frozen body, so only the position is written.
    if (!freezeRotation_) rotation = PlaneRotation(pose.angle * kRad2Deg);
    transform().WritePlanePose(pose.position, rotation);
    shown_ = pose;
}

void Rigidbody2D::setIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    if (!body_) return;
    // Box2D ends contacts inside SetType; they are delivered once it returns.
    body_->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
    // SetType has reset the mass from the densities. For a body turned kinematic this returns at
    // once.
    ApplyMass();
    if (auto* physics = PhysicsSystem::Current()) physics->DeliverEvents();
}

Vec2 Rigidbody2D::velocity() const {
    if (!body_) return velocity_;
    const b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
    velocity_ = v;
    if (body_) body_->SetLinearVelocity(ToB2(v));
}

float Rigidbody2D::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * kRad2Deg : angularVelocity_;
}

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
    angularVelocity_ = degreesPerSecond;
    if (body_) body_->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
}

void Rigidbody2D::setGravityScale(float scale) {
    gravityScale_ = scale;
    if (body_) {
        body_->SetGravityScale(scale);
        // Box2D does not apply gravity to a sleeping body, so without this the new scale would
        // show no effect until something else woke it.
        body_->SetAwake(true);
    }
}

void Rigidbody2D::setSimulated(bool on) {
    if (simulated_ == on) return;
    simulated_ = on;
    if (!body_) return;
    // Disabling ends the body's contacts inside Box2D; they are delivered once it returns.
    body_->SetEnabled(on);
    if (auto* physics = PhysicsSystem::Current()) physics->DeliverEvents();
}

void Rigidbody2D::setMass(float kilograms) {
    if (kilograms <= 0) return;
    mass_ = kilograms;
    ApplyMass();
}

void Rigidbody2D::setAngularDrag(float drag) {
    angularDrag_ = drag;
    if (body_) body_->SetAngularDamping(drag);
}

void Rigidbody2D::setFreezeRotation(bool frozen) {
    freezeRotation_ = frozen;
    if (!body_) return;
    // Box2D works the mass out again from the densities here, which forgets ours.
    body_->SetFixedRotation(frozen);
    ApplyMass();
}

Vec2 Rigidbody2D::position() const {
    return body_ ? current_.position : TransformPose().position;
}

float Rigidbody2D::rotation() const {
    return (body_ ? current_.angle : TransformPose().angle) * kRad2Deg;
}

bool Rigidbody2D::IsSleeping() const {
    return body_ && !body_->IsAwake();
}

}  // namespace engine
