/*
 * Draws a polyline as one screen-space quad per segment. Draw first projects every point to a
 * pixel position, a half width and a colour, then joins neighbouring points into quads, so both
 * segments at a joint share the same values. The bounds serve the sorting here: sortPoint takes
 * their centre, and the class leaves cullsByBounds at false.
 */
#include "engine/render/LineRenderer.h"

#include "engine/render/Camera.h"
#include "engine/render/DrawBatcher.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"

namespace engine {

void LineRenderer::Register() {
    ComponentRegistry::Register<LineRenderer>("LineRenderer")
        .Field("positions", &LineRenderer::positions)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor)
        .Field("sortingOrder", &Drawable::sortingOrder);
}

Vec3 LineRenderer::WorldPoint(size_t i) const {
    return useWorldSpace ? positions[i] : transform().TransformPoint(positions[i]);
}

Bounds LineRenderer::bounds() const {
    if (positions.empty()) return {transform().position(), {}};
    Vec3 lo = WorldPoint(0), hi = lo;
    for (size_t i = 1; i < positions.size(); ++i) {
        const Vec3 p = WorldPoint(i);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const float pad = std::max(startWidth, endWidth) * 0.5f;
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f + Vec3{pad, pad, 0}};
}

Vec3 LineRenderer::sortPoint() const {
    if (positions.empty()) return transform().position();
    // The padding in bounds() is the same on both sides, so the line's width does not move this
    // centre.
    return bounds().center;
}

void LineRenderer::Draw(DrawBatcher& batch) {
    const size_t n = positions.size();
    // A line needs two points, and this also keeps n - 1 below from being zero.
    if (n < 2) return;
    const Camera& camera = batch.camera();
    const Vec3 right = camera.transform().right();
    struct Point {
        Vec2 pixel;
        float halfWidth;  // pixels
        Color color;
        bool visible;
    };
    std::vector<Point> pts(n);
    for (size_t i = 0; i < n; ++i) {
        // Runs by point index, not by length along the line: with 5 points, i = 1 gives t = 0.25
        // however far apart they are.
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const Vec3 w = WorldPoint(i);
        const float width = Mathf::LerpUnclamped(startWidth, endWidth, t);
        Vec2 edge;
        float depth = 0, edgeDepth = 0;
        // The half width is measured by projecting a second point, half a width to the camera's
        // right, so a line thins with distance under perspective. If either projection fails the
        // point is marked invisible, and its half width is not used.
        pts[i].visible = batch.Project(w, pts[i].pixel, depth) &&
                         batch.Project(w + right * (width * 0.5f), edge, edgeDepth);
        pts[i].halfWidth = (edge - pts[i].pixel).magnitude();
        pts[i].color = Color::Lerp(startColor, endColor, t);
    }
    const DrawBatcher::Uvs uvs{Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}};
    for (size_t i = 0; i + 1 < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[i + 1];
        // A segment with one end out of view is dropped whole, not clipped.
        if (!a.visible || !b.visible) continue;
        const Vec2 dir = (b.pixel - a.pixel).normalized();
        // Two points on the same pixel give no direction, and so no normal to widen along.
        if (dir.sqrMagnitude() == 0) continue;
        const Vec2 normal{-dir.y, dir.x};
        batch.AddScreenQuad(nullptr,
                            {a.pixel - normal * a.halfWidth, b.pixel - normal * b.halfWidth,
                             b.pixel + normal * b.halfWidth, a.pixel + normal * a.halfWidth},
                            uvs, {a.color, b.color, b.color, a.color});
    }
}

}  // namespace engine
