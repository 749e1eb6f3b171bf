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
        .Field("bounciness", &BoxCollider2D::bounciness_);
}

void BoxCollider2D::setSize(Vec2 size) {
    if (size_ == size) return;
    size_ = size;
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
    out.SetAsBox(hx, hy, {center.x, center.y}, frame.angle);
}

}  // namespace engine
