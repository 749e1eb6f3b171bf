#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Collider2D;
class GameObject;
class Rigidbody2D;

/// One point of a contact, in world space.
struct ContactPoint2D {
    /// World position of the point.
    Vec2 point;
    /// Unit surface normal at the point, pointing from the other collider towards this one.
    Vec2 normal;
    /// Distance between the two shapes at the point, in world units (negative when they
    /// overlap).
    float separation = 0;
};

/// A contact between two non-trigger colliders that began or ended, as one of the two objects
/// sees it (OnCollisionEnter2D / OnCollisionExit2D). The names follow the game's original
/// engine: `collider` is the *other* object's collider, `otherCollider` is this object's.
/// The pointers are valid during the callback; do not keep them (hold a Ref instead).
struct Collision2D {
    /// The collider this object touched (on the other object).
    Collider2D* collider = nullptr;
    /// This object's collider.
    Collider2D* otherCollider = nullptr;
    /// The other collider's object.
    GameObject* gameObject = nullptr;
    /// The other collider's body; null when that collider is static.
    Rigidbody2D* rigidbody = nullptr;
    /// This collider's body; null when it is static.
    Rigidbody2D* otherRigidbody = nullptr;
    /// Contact points when the contact began; empty when it ended.
    std::vector<ContactPoint2D> contacts;
    /// The other body's velocity minus this one's at the first contact point, in world units
    /// per second, taken when the contact began (before the step resolved it). Zero for an
    /// ended contact.
    Vec2 relativeVelocity;
};

}  // namespace engine
