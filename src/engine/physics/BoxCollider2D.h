#pragma once

#include "engine/physics/Collider2D.h"

namespace engine {

/// A box collider: `size` in the object's local units (scaled by the transform), centred on
/// `offset`, turned with the object. Size and offset changed at run time take effect at once.
class BoxCollider2D : public Collider2D {
public:
    /// Registers the type and its scene-file fields: size, offset, isTrigger, friction,
    /// bounciness, bevel.
    static void Register();

    /// Width and height in local units; each must be > 0 (tiny values are clamped to 0.001).
    Vec2 size() const { return size_; }
    void setSize(Vec2 size);

    /// How far each corner is cut off at 45°, in local units, inside `size` (at most half the
    /// shorter side): a bevelled box glides over a small step a square one would catch on.
    /// 0 (the default) keeps the corners square; the bounds stay those of the whole box.
    void setBevel(float bevel);

    Bounds bounds() const override;
    /// The box in its body's frame, at least 0.001 on a side.
    void BuildShape(const ColliderFrame& frame, b2PolygonShape& out) const override;

private:
    Vec2 size_{1, 1};
    float bevel_ = 0;
};

}  // namespace engine
