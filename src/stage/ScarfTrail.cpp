#include "stage/ScarfTrail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/Time.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

// Degrees from straight down to `d`, counter-clockwise.
float AngleFromDown(engine::Vec2 d) {
    return std::atan2(d.x, -d.y) * kDegrees;
}
}  // namespace

void ScarfTrail::Register() {
    engine::ComponentRegistry::Register<ScarfTrail>("ScarfTrail")
        .Field("windSpeed", &ScarfTrail::windSpeed)
        .Field("follow", &ScarfTrail::follow)
        .Field("flutterDegrees", &ScarfTrail::flutterDegrees)
        .Field("flutterRate", &ScarfTrail::flutterRate);
}

engine::Vec2 ScarfTrail::TrailDirection(engine::Vec2 v) const {
    // Its weight pulls it down, the air it moves through pushes it back along -v.
    const float pull = std::max(windSpeed, 1e-3f);
    const engine::Vec2 d = engine::Vec2{0, -1} - v * (1.0f / pull);
    const float length = d.magnitude();
    return length > 1e-4f ? d * (1.0f / length) : engine::Vec2{0, -1};
}

engine::Rigidbody2D* ScarfTrail::Cat() {
    if (cat_) return cat_.get();
    // The scarf's own hinged body, if any, sits nearer: the cat is the outermost one.
    for (engine::GameObject* o = gameObject().parent(); o; o = o->parent())
        if (auto* body = o->GetComponent<engine::Rigidbody2D>()) cat_ = body;
    return cat_.get();
}

void ScarfTrail::LateUpdate() {
    engine::Rigidbody2D* cat = Cat();
    const engine::Vec2 v = cat ? cat->velocity() : engine::Vec2{};
    const float target = AngleFromDown(TrailDirection(v));
    // The shorter way round, eased in game time (a paused game holds the pose).
    float turn = std::remainder(target - angle_, 360.0f);
    if (!posed_) {
        posed_ = true;
        angle_ = target;
        turn = 0;
    }
    angle_ += turn * (1 - std::exp(-follow * engine::Time::deltaTime));
    const float speed = std::min(v.magnitude() / (4 * std::max(windSpeed, 1e-3f)), 1.0f);
    const float flutter = flutterDegrees * speed *
                          std::sin(static_cast<float>(engine::Time::time) * flutterRate * 2 *
                                   std::numbers::pi_v<float>);
    const float a = (angle_ + flutter) / kDegrees;
    direction_ = {std::sin(a), -std::cos(a)};

    // Into the parent's frame, which may be turned by a hinge or mirrored with the cat.
    engine::GameObject* parent = gameObject().parent();
    engine::Vec2 local = direction_;
    if (parent) {
        const engine::Vec3 knot = transform().position();
        const engine::Vec3 p0 = parent->transform().InverseTransformPoint(knot);
        const engine::Vec3 p1 = parent->transform().InverseTransformPoint(
            knot + engine::Vec3{direction_.x, direction_.y, 0});
        local = {p1.x - p0.x, p1.y - p0.y};
    }
    transform().setLocalRotation(engine::Quat::Euler(0, 0, AngleFromDown(local)));
}

}  // namespace Brambury
