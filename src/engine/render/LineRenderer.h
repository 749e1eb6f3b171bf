#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Drawable.h"

namespace engine {

/// A polyline of flat colour through `positions`, `width` world units wide across the view
/// (each segment is a quad; corners are not joined). The trajectory preview uses it.
class LineRenderer : public Drawable {
public:
    static void Register();

    /// The points, in world space (or local to the transform when useWorldSpace is off).
    std::vector<Vec3> positions;
    /// Off: positions are local to the transform and move with it.
    bool useWorldSpace = true;
    /// Width in world units at the first and the last point (linear between).
    float startWidth = 0.1f, endWidth = 0.1f;
    /// Colour at the first and the last point (linear between).
    Color startColor = Color::white(), endColor = Color::white();

    /// Sets every point at once.
    void SetPositions(std::vector<Vec3> points) { positions = std::move(points); }
    /// Number of points.
    int positionCount() const { return static_cast<int>(positions.size()); }
    /// Keeps the first `count` points, adding points at the origin when it grows.
    void setPositionCount(int count) { positions.resize(static_cast<size_t>(std::max(0, count))); }
    /// Sets point `index`; out of range does nothing.
    void SetPosition(int index, Vec3 point) {
        if (index >= 0 && index < positionCount()) positions[static_cast<size_t>(index)] = point;
    }
    /// Point `index` as stored; out of range gives the origin.
    Vec3 GetPosition(int index) const {
        return index >= 0 && index < positionCount() ? positions[static_cast<size_t>(index)]
                                                     : Vec3{};
    }
    /// The i-th point in world space.
    Vec3 WorldPoint(size_t i) const;

    Bounds bounds() const override;
    Vec3 sortPoint() const override;
    void Draw(DrawBatcher& batch) override;
};

}  // namespace engine
