#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

class b2Body;
class b2World;

namespace engine {

/// A Box2D body driving its object's transform: dynamic (gravity and contacts move it)
/// or kinematic (only its velocity moves it; contacts do not). Colliders on this object and on
/// descendants without a body of their own are its fixtures.
///
/// Units: positions in world units (1 unit = 1 Box2D metre), velocities in world units per
/// second, angles in degrees, angular velocity in degrees per second, mass in kilograms.
///
/// After each physics step the body's pose is written to the transform; for drawing and
/// per-frame code the transform shows the pose interpolated between the last two steps (physics
/// runs at 50 Hz, frames at 60 Hz). Setting the transform's position or rotation from code
/// teleports the body there and resets the interpolation. Contacts are collected during the
/// step and delivered to components after it, because Box2D forbids changing the world inside
/// its callbacks.
class Rigidbody2D : public Component {
public:
    ~Rigidbody2D() override;
    PhysicsPart physicsPart() const override { return PhysicsPart::Body; }
    /// `c` as a body, or null.
    static Rigidbody2D* Of(Component& c) {
        return c.physicsPart() == PhysicsPart::Body ? static_cast<Rigidbody2D*>(&c) : nullptr;
    }
    /// Registers the type and its scene-file fields: isKinematic, velocity, angularVelocity,
    /// gravityScale, simulated, mass, drag, angularDrag, freezeRotation, interpolate.
    static void Register();

    /// Kinematic bodies ignore gravity and contacts and move only by their velocity; they make
    /// contacts with dynamic bodies only. The switch keeps the velocity.
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool kinematic);

    /// Linear velocity in world units per second.
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    /// Angular velocity in degrees per second (counter-clockwise positive).
    float angularVelocity() const;
    void setAngularVelocity(float degreesPerSecond);

    /// Multiplies the world's gravity for this body (0 = weightless).
    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float scale);

    /// A body that is not simulated takes no part in physics: it does not move, collide or
    /// trigger, and its contacts end (their end events are delivered).
    bool simulated() const { return simulated_; }
    void setSimulated(bool on);

    /// Total mass in kilograms, whatever the colliders' sizes (the centre of mass follows the
    /// colliders). Must be > 0.
    float mass() const { return mass_; }
    void setMass(float kilograms);

    /// Linear and angular damping (per second; 0 = none).
    float drag() const { return drag_; }
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);

    /// A body with frozen rotation never turns, and physics never writes its rotation.
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool frozen);

    /// Whether drawing and per-frame code see the pose interpolated between the last two steps
    /// (on by default); off, they see the pose of the last step.
    bool interpolate() const { return interpolate_; }

    /// The body's own position and rotation (degrees) after the last step or teleport: never
    /// the interpolated one.
    Vec2 position() const;
    float rotation() const;

    bool IsSleeping() const;

    /// Makes the Box2D body at the transform's pose (colliders below join it before the next
    /// step).
    void OnEnable() override;
    /// Destroys the body: its contacts end (end events delivered at once) and colliders below
    /// move to the next body up, or become static.
    void OnDisable() override;

    // ---- used by the physics module ----
    /// A pose in the plane: position in world units, angle in radians.
    struct Pose {
        Vec2 position;
        float angle = 0;  // radians
        bool operator==(const Pose&) const = default;
    };
    /// The Box2D body while enabled; null otherwise. Do not destroy it.
    b2Body* body() const { return body_; }
    /// Sets Box2D's mass data so the total is mass(); call it after the body's fixtures change
    /// (Box2D would weigh them by their densities).
    void ApplyMass();

private:
    friend class BodyUpkeep;
    void CreateBody(b2World& world);
    /// Box2D destroys the body's fixtures and joints with it.
    void DestroyBody();
    Pose TransformPose() const;
    void WritePose(const Pose& pose);

    bool isKinematic_ = false;
    Vec2 velocity_;
    float angularVelocity_ = 0;
    float gravityScale_ = 1;
    bool simulated_ = true;
    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool freezeRotation_ = false;
    bool interpolate_ = true;

    b2Body* body_ = nullptr;
    Pose previous_, current_, shown_;
    // The transform's rotation when code last moved it, and its angle: PlaneAngle of it.
    Quat followedRotation_{0, 0, 0, 0};
    float followedAngle_ = 0;
    int depth_ = 0;        // objects above, for writing parents' poses first
    bool nested_ = false;  // an ancestor has a body too
};

}  // namespace engine
