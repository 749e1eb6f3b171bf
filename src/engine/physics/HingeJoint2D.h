#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class b2Joint;

namespace engine {

class Rigidbody2D;

/// A Box2D revolute joint pinning this object's Rigidbody2D to the connected body (or to a
/// point of the world when there is none), free to turn about the pin.
///
/// Anchors are in body-local world units (the transform's scale does not apply). Box2D's
/// revolute joint cannot move its anchors, so changing the connected anchor or body recreates
/// the joint before the next step.
class HingeJoint2D : public Component {
public:
    ~HingeJoint2D() override;
    /// Registers the type and its scene-file fields: connectedBody (a scene path to an object
    /// with a Rigidbody2D), anchor, connectedAnchor, enableCollision.
    static void Register();

    /// The body at the other end; empty pins this body to the world at `connectedAnchor`. A
    /// body that is set but gone (destroyed, disabled) leaves the joint out until it returns.
    Ref<Rigidbody2D> connectedBody() const { return connectedBody_; }
    void setConnectedBody(Ref<Rigidbody2D> body);

    /// The pin on this object's body, in its local frame.
    Vec2 anchor() const { return anchor_; }

    /// The pin on the connected body, in its local frame, or a world point when there is no
    /// connected body. Left unset, it is taken where the anchor is when the joint is first made.
    Vec2 connectedAnchor() const;
    void setConnectedAnchor(Vec2 point);

    /// Whether the two jointed bodies collide with each other (off by default).
    bool enableCollision() const { return enableCollision_; }

    /// The Box2D joint while it exists (null while a body is missing).
    b2Joint* joint() const { return joint_; }

    /// The joint is made before the next step, once both bodies exist.
    void OnEnable() override;
    /// Destroys the joint.
    void OnDisable() override;

private:
    friend class JointUpkeep;
    void Changed();

    Ref<Rigidbody2D> connectedBody_;
    Vec2 anchor_;
    Vec2 connectedAnchor_{NAN, NAN};  // NaN: not set yet
    bool enableCollision_ = false;

    b2Joint* joint_ = nullptr;
    bool registered_ = false;
    bool dirty_ = false;
    bool warned_ = false;
};

}  // namespace engine
