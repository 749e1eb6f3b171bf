#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

class b2Body;
class b2Fixture;
class b2PolygonShape;

namespace engine {

class Rigidbody2D;

/// Where a collider's own space sits in the frame of the Box2D body that holds its fixture:
/// a point p of the collider object's local space is at origin + R(angle) · (scale ⊙ p).
struct ColliderFrame {
    Vec2 origin;
    /// Radians.
    float angle = 0;
    /// The collider object's world scale (mirroring keeps its sign).
    Vec2 scale{1, 1};
    Vec2 ToBody(Vec2 local) const;
};

/// Base of the 2D colliders: a Box2D fixture on the body of the nearest Rigidbody2D on this
/// object or above it (the cat's foot trigger is a fixture of the cat), or on a static body of
/// its own when there is none. A trigger is a Box2D sensor: it reports enter and exit
/// (OnTriggerEnter2D / OnTriggerExit2D) instead of colliding.
///
/// Contacts are delivered after the physics step to every enabled component of both objects.
/// Disabling or destroying a collider ends its contacts, and their exit events are delivered
/// at once. Box2D makes contacts only when one of the two bodies is dynamic.
class Collider2D : public Component {
public:
    ~Collider2D() override;
    PhysicsPart physicsPart() const override { return PhysicsPart::Collider; }
    /// `c` as a collider, or null.
    static Collider2D* Of(Component& c) {
        return c.physicsPart() == PhysicsPart::Collider ? static_cast<Collider2D*>(&c) : nullptr;
    }

    bool isTrigger() const { return isTrigger_; }
    /// Switching ends the current contacts (exit events) and starts new ones in the next step.
    void setIsTrigger(bool trigger);
    /// Centre of the shape in the object's local space (scaled by the transform).
    Vec2 offset() const { return offset_; }
    /// Takes effect at once: the fixture changes before the next step or cast.
    void setOffset(Vec2 offset);
    /// Friction coefficient (0 = ice).
    float friction() const { return friction_; }
    /// Restitution (0 = no bounce, 1 = elastic).
    float bounciness() const { return bounciness_; }

    /// World-space axis-aligned bounds, computed from the shape, offset and transform (not from
    /// Box2D's fattened fixture bounds); z is the transform's.
    virtual Bounds bounds() const = 0;
    /// The body whose fixture this collider is (this object's or an ancestor's); null when
    /// static.
    Rigidbody2D* attachedRigidbody() const;

    /// Joins the physics world; the fixture is made before the next step or cast.
    void OnEnable() override;
    /// Destroys the fixture: its contacts end and their end events are delivered at once.
    void OnDisable() override;

    // ---- used by the physics module ----
    /// The shape in its body's frame.
    virtual void BuildShape(const ColliderFrame& frame, b2PolygonShape& out) const = 0;

protected:
    /// The shape changed: the fixture follows before the next step or cast.
    void ShapeChanged();

    // Registered fields (derived types list them in their field tables).
    Vec2 offset_;
    bool isTrigger_ = false;
    float friction_ = 0.4f;
    float bounciness_ = 0;

private:
    friend class FixtureUpkeep;

    b2Fixture* fixture_ = nullptr;
    b2Body* staticBody_ = nullptr;  // own static body when no Rigidbody2D holds the fixture
    int fixtureLayer_ = 0;
    Vec2 fixtureScale_{1, 1};  // the world scale its shape was built at
    bool fixtureTrigger_ = false;
    bool registered_ = false;
    bool dirty_ = false;
    bool movedOnly_ = false;  // dirty only because it moved: its shape stands
};

}  // namespace engine
