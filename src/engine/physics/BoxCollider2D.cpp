#include "engine/physics/BoxCollider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
constexpr float kMinHalfExtent = 0.0005f;  // Box2D rejects polygons without area
}

void BoxCollider2D::Register() {
    ComponentRegistry::Register<BoxCollider2D>("BoxCollider2D")
        .Field("size", &BoxCollider2D::size_)
        .Field("offset", &BoxCollider2D::offset_)
        .Field("isTrigger", &BoxCollider2D::isTrigger_)
        .Field("friction", &BoxCollider2D::friction_)
        .Field("bounciness", &BoxCollider2D::bounciness_)
        .Field("bevel", &BoxCollider2D::bevel_);
}

void BoxCollider2D::setSize(Vec2 size) {
    if (size_ == size) return;
    size_ = size;
    ShapeChanged();
}

void BoxCollider2D::setBevel(float bevel) {
    bevel = std::max(bevel, 0.0f);
    if (bevel_ == bevel) return;
    bevel_ = bevel;
    ShapeChanged();
}

Bounds BoxCollider2D::bounds() const {
    const Transform& t = transform();
    const Vec3 scale = t.lossyScale();
    const Vec3 center = t.TransformPoint({offset_, 0});
    const float hx = std::fabs(size_.x * scale.x) / 2, hy = std::fabs(size_.y * scale.y) / 2;
    const float a = t.eulerAngles().z * kDeg2Rad;
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return {center, {c * hx + s * hy, s * hx + c * hy, 0}};
}

void BoxCollider2D::BuildShape(const ColliderFrame& frame, b2PolygonShape& out) const {
    const Vec2 center = frame.ToBody(offset_);
    const float hx = std::max(std::fabs(size_.x * frame.scale.x) / 2, kMinHalfExtent);
    const float hy = std::max(std::fabs(size_.y * frame.scale.y) / 2, kMinHalfExtent);
    const float cut =
        std::min({bevel_ * std::min(std::fabs(frame.scale.x), std::fabs(frame.scale.y)),
                  hx - kMinHalfExtent, hy - kMinHalfExtent});
    // Below Box2D's weld distance the cut corners would fall together with the square ones.
    if (cut <= b2_linearSlop) {
        out.SetAsBox(hx, hy, {center.x, center.y}, frame.angle);
        return;
    }
    // Eight corners; Box2D's polygon collision only ever pushes along a face normal, so it
    // takes a slanted face, not a rounded one, to turn a blow on a corner upwards.
    const b2Vec2 local[8] = {{hx, -hy + cut}, {hx, hy - cut},   {hx - cut, hy},   {-hx + cut, hy},
                             {-hx, hy - cut}, {-hx, -hy + cut}, {-hx + cut, -hy}, {hx - cut, -hy}};
    const b2Transform xf({center.x, center.y}, b2Rot(frame.angle));
    b2Vec2 points[8];
    for (int i = 0; i < 8; ++i)
        points[i] = b2Mul(xf, local[i]);
    out.Set(points, 8);
}

}  // namespace engine
