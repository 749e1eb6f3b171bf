/*
 * Projects quads to output pixels and gathers them, so that neighbours with the same texture and
 * blend mode reach the renderer in one call. World quads pass through Project into AddScreenQuad,
 * which drops the invisible ones, applies any replacement material and appends the rest. A change
 * of texture or blend mode flushes what is waiting, which keeps the drawing in call order. The
 * pose and screen size are fixed at construction, while the clip planes are read from the camera
 * each time. Waiting quads are drawn only by Flush, so it has to run after the last one.
 */
#include "engine/render/DrawBatcher.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/WorldPose.h"

namespace engine {

namespace {
// Counts from 1, so no pass has the number 0. The counter has no lock, so batchers must not be
// built on two threads at once.
uint64_t NextPass() {
    static uint64_t last = 0;
    return ++last;
}
}  // namespace

// screen_ is copied out of projection_, so projection_ must be declared before it in the class:
// members are set up in declaration order, not in the order written here.
DrawBatcher::DrawBatcher(Renderer& renderer, const Camera& camera)
    : renderer_(renderer),
      camera_(camera),
      projection_(camera.projection()),
      screen_(projection_.screenSize),
      pass_(NextPass()) {}

bool DrawBatcher::Project(Vec3 world, Vec2& pixel, float& depth) const {
    const Vec3 s = projection_.WorldToScreenPoint(world);
    depth = s.z;
    // Screen points count y from the bottom and output pixels from the top: at 720 high, y = 700
    // becomes 20. Both results are filled in even when the point is too near, and the far plane is
    // left to the caller.
    pixel = {s.x, screen_.y - s.y};
    return s.z >= camera_.nearClipPlane;
}

// Finds where the view's corner rays meet the object's z = 0 plane, in its local units. False
// means that no bounded rectangle could be worked out, for instance when a corner ray runs along
// the plane or away from it.
bool DrawBatcher::VisibleLocalRect(const WorldPose& pose, Rect& visible) const {
    const Vec3 scale = pose.scale;
    if (std::fabs(scale.x) < 1e-12f || std::fabs(scale.y) < 1e-12f) return false;
    const Quat toLocal = pose.rotation.inverse();
    const auto local = [&](Vec3 v) {
        const Vec3 r = pose.rotated ? toLocal * v : v;
        // Depth across the plane needs no unit: only where a ray meets z = 0 matters.
        return Vec3{r.x / scale.x, r.y / scale.y, r.z};
    };
    // The eye is a position, so the pose's position is subtracted; the ray directions below are
    // only rotated and scaled.
    const Vec3 eye = local(projection_.position - pose.position);
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    // The view is a pyramid: when its four edge rays all meet the plane ahead of the camera,
    // what it shows of the plane is the four-sided figure between those points.
    for (const Vec2 corner : {Vec2{0, 0}, Vec2{screen_.x, 0}, screen_, Vec2{0, screen_.y}}) {
        const Vec3 dir = local(projection_.RayDirection(corner));
        if (std::fabs(dir.z) < 1e-9f) return false;
        // With the eye at z = -10 and a ray of (1.03, 0.58, 1), t is 10 and the hit is (10.3,
        // 5.8). The negated test below also catches NaN.
        const float t = -eye.z / dir.z;
        if (!(t > 0) || !std::isfinite(t)) return false;
        const float x = eye.x + dir.x * t, y = eye.y + dir.y * t;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY))
        return false;
    visible = {minX, minY, maxX - minX, maxY - minY};
    return true;
}

bool DrawBatcher::AddWorldQuad(const Texture2D* texture, const Corners& corners, const Uvs& uvs,
                               Color color, BlendMode blend) {
    std::array<Vec2, 4> pixels;
    for (size_t i = 0; i < 4; ++i) {
        float depth = 0;
        // Nothing is clipped: one corner before the near plane or beyond the far one drops the
        // whole quad.
        if (!Project(corners[i], pixels[i], depth) || depth > camera_.farClipPlane) return false;
    }
    return AddScreenQuad(texture, pixels, uvs, {color, color, color, color}, blend);
}

bool DrawBatcher::AddScreenQuad(const Texture2D* texture, const std::array<Vec2, 4>& p,
                                const Uvs& uvs, const std::array<Color, 4>& colors,
                                BlendMode blend) {
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vec2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    if (maxX < 0 || maxY < 0 || minX > screen_.x || minY > screen_.y) return false;
    // Tested on all four corners, since a quad that fades from clear to solid must still be drawn.
    if (colors[0].a <= 0 && colors[1].a <= 0 && colors[2].a <= 0 && colors[3].a <= 0) return false;
    std::array<Color, 4> tinted = colors;
    if (replacement_) {
        for (Color& c : tinted)
            c = c * replacementColor_;
        // Replaces the caller's mode before the batch comparison below, so the quad is grouped by
        // the mode it is really drawn with.
        if (replacementAdds_) blend = BlendMode::Additive;
    }
    // Reports the touched area in whole pixels, rounded outwards: 10.2 to 20.6 becomes 10 to 22.
    if (target_)
        target_->AddDrawn({static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
                           static_cast<int>(std::ceil(maxX)) + 1,
                           static_cast<int>(std::ceil(maxY)) + 1});
    // Has to come before the two assignments, because Flush draws the waiting quads with the old
    // texture and mode.
    if (!vertices_.empty() && (texture != texture_ || blend != blend_)) Flush();
    texture_ = texture;
    blend_ = blend;
    // Indices count from the start of the batch, so the third quad's corners begin at 8.
    const int base = static_cast<int>(vertices_.size());
    for (size_t i = 0; i < 4; ++i)
        vertices_.push_back({p[i], tinted[i], uvs[i]});
    // Split along the top-left to bottom-right diagonal: SDL's software renderer draws such a
    // pair, when it makes an upright rectangle, as one scaled copy instead of two triangles
    // (several times faster).
    for (int i : kQuadIndices)
        indices_.push_back(base + i);
    // Flush doesn't reset this, so it counts the accepted quads across batches.
    ++quads_;
    return true;
}

void DrawBatcher::setReplacementMaterial(const Material* m) {
    replacement_ = m;
    if (!m) return;
    // Colour and mode are copied now, so later changes to the material have no effect until it is
    // set again. Quads already waiting keep their look.
    replacementColor_ = m->color();
    replacementAdds_ = m->shader.find("Additive") != std::string::npos;
}

void DrawBatcher::Flush() {
    if (vertices_.empty()) return;
    renderer_.DrawGeometry(texture_, vertices_, indices_, blend_);
    vertices_.clear();
    indices_.clear();
}

}  // namespace engine
