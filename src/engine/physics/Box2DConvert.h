#pragma once
// Conversions between the engine's types and Box2D's, for the physics module's own sources.

#include <box2d/box2d.h>

#include "engine/core/Math.h"

namespace engine {

class Collider2D;

inline b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}

inline Vec2 FromB2(b2Vec2 v) {
    return {v.x, v.y};
}

/// The collider whose fixture this is (its user data); null for a fixture of none.
inline Collider2D* ColliderOf(b2Fixture* f) {
    return f ? reinterpret_cast<Collider2D*>(f->GetUserData().pointer) : nullptr;
}

}  // namespace engine
