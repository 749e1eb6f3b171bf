/*
 * Samples a projectile parabola and hands the points to the line. CalculateArcArray first stores
 * velocity and radianAngle, which ArcExtent and CalculateArcPoint then read, so those two depend
 * on it having run for the current launch. ArcExtent fixes how far the curve goes sideways and
 * CalculateArcPoint gives the height at each step.
 */
#include "player/LaunchArcRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
// The preview's speed relative to the real launch.
constexpr float kSpeedFactor = 0.745f;
}  // namespace

void LaunchArcRenderer::Register() {
    engine::ComponentRegistry::Register<LaunchArcRenderer>("LaunchArcRenderer")
        .Field("resolution", &LaunchArcRenderer::resolution)
        .Field("flatDrop", &LaunchArcRenderer::flatDrop);
}

void LaunchArcRenderer::Awake() {
    lr = GetComponent<engine::LineRenderer>();
    g = std::fabs(engine::Physics2D::gravity().y);
}

void LaunchArcRenderer::RenderArc(bool showTrajectory, engine::Vec3 launchForce,
                                  float launchAngle) {
    if (!lr) return;
    std::vector<engine::Vec3> points = CalculateArcArray(showTrajectory, launchForce, launchAngle);
    // The point count stays the same when hidden; the line collapses onto the origin instead of
    // being disabled.
    lr->setPositionCount(static_cast<int>(points.size()));
    lr->SetPositions(std::move(points));
}

std::vector<engine::Vec3> LaunchArcRenderer::CalculateArcArray(bool showTrajectory,
                                                               engine::Vec3 launchForce,
                                                               float launchAngle) {
    const int segments = std::max(1, resolution);
    std::vector<engine::Vec3> arc(static_cast<size_t>(segments) + 1);
    // Cleared first, so that every early return reports a hidden arc.
    showing_ = false;
    if (!showTrajectory) return arc;
    velocity = launchForce.magnitude() * kSpeedFactor;
    radianAngle = launchAngle * 0.017453292f;
    // No speed or no gravity: the parabola is 0 / 0; draw nothing, as when hidden.
    if (velocity == 0 || g == 0) return arc;
    const float maxDistance = ArcExtent();
    for (int i = 0; i <= segments; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        arc[static_cast<size_t>(i)] = CalculateArcPoint(t, maxDistance);
    }
    showing_ = true;
    return arc;
}

float LaunchArcRenderer::ArcExtent() const {
    const float degrees = radianAngle * engine::kRad2Deg;
    // Folds both directions onto one elevation: 3 and 177 degrees both give 3.
    const float elevation = std::min(std::fabs(degrees), std::fabs(180 - degrees));
    // Beyond 90 degrees the sine is negative, so the range points left: speed 10, gravity 10 and
    // 135 degrees give -10.
    if (elevation > kFlatDegrees || flatDrop <= 0)
        return velocity * velocity * std::sin(2 * radianAngle) / g;
    // Where x tan(a) - k x² = -flatDrop, on the side the launch goes.
    const float cos = std::cos(radianAngle);
    const float k = g / (2 * velocity * velocity * cos * cos);
    const float rise = std::tan(elevation * engine::kDeg2Rad);
    // The positive root, solved as if launching right; the return restores the side. Speed 10,
    // gravity 10, angle 0 and drop 1.5 give k = 0.05 and x of about 5.48.
    const float x = (rise + std::sqrt(rise * rise + 4 * k * flatDrop)) / (2 * k);
    return degrees > 90 ? -x : x;
}

engine::Vec3 LaunchArcRenderer::CalculateArcPoint(float t, float maxDistance) const {
    // Points are evenly spaced in x, not in time. At 45 degrees with speed and gravity 10, t = 0.5
    // gives x = 5 and y = 2.5, the top of the arc.
    const float x = t * maxDistance;
    const float cos = std::cos(radianAngle);
    const float y = x * std::tan(radianAngle) - (g * x * x) / (2 * velocity * velocity * cos * cos);
    return transform().position() + engine::Vec3{x, y, 0};
}

}  // namespace Brambury
