/*
 * Draws a textured rectangle whose picture can repeat, scroll and mirror, without any wrap mode
 * from the renderer. Each axis is cut separately into stretches that stay within one repeat, and
 * the drawing step crosses the two lists to emit one quad per pair. The quad count uses the same
 * cutting, so it agrees with what is drawn. Positions are worked out in the quad's own space and
 * then taken to world space by the transform's pose.
 */
#include "engine/render/MeshRenderer.h"

#include <cmath>
#include <vector>

#include "engine/render/DrawBatcher.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/render/WorldPose.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {
// Limits each axis, so one renderer emits at most 256 * 256 quads however large its scale is.
constexpr int kMaxRepeatsPerAxis = 256;

/// One run of texture coordinates inside a single repeat: where it sits across the quad
/// (0..1) and which part of the texture (0..1) it shows.
struct Span {
    float from, to;    // across the quad
    float uFrom, uTo;  // inside the texture
};

// Walks the texture range from offset to offset + |scale| and cuts it at whole numbers. Offset
// 0.25 with scale 2 covers 0.25..2.25 and gives three spans: 0..0.375 across showing 0.25..1,
// 0.375..0.875 showing 0..1, and 0.875..1 showing 0..0.25.
std::vector<Span> Split(float offset, float scale) {
    std::vector<Span> out;
    // Nothing to show, and the divisions by b - a below would be by zero.
    if (scale == 0) return out;
    const float a = offset, b = offset + std::fabs(scale);
    // Floor, not truncation, so a negative offset works: -0.25 starts in repeat -1 at texture
    // position 0.75.
    const float first = std::floor(a);
    for (float k = first; k < b && static_cast<int>(out.size()) < kMaxRepeatsPerAxis; k += 1) {
        const float s = std::max(a, k), e = std::min(b, k + 1);
        // Drops slivers that rounding can leave at a cut.
        if (e - s < 1e-6f) continue;
        out.push_back({(s - a) / (b - a), (e - a) / (b - a), s - k, e - k});
    }
    if (scale < 0)  // a negative scale mirrors
        for (Span& sp : out)
            std::swap(sp.uFrom, sp.uTo);
    return out;
}
}  // namespace

void MeshRenderer::Register() {
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer")
        .Field("size", &MeshRenderer::size)
        .Field("sortingOrder", &Drawable::sortingOrder)
        .Field("material", &Drawable::sharedMaterial);
}

int MeshRenderer::QuadCount() const {
    if (!sharedMaterial || !sharedMaterial->mainTexture()) return 0;
    const Vec2 o = sharedMaterial->mainTextureOffset();
    const Vec2 s = sharedMaterial->GetTextureScale("_MainTex");
    return static_cast<int>(Split(o.x, s.x).size() * Split(o.y, s.y).size());
}

// Takes all four corners to world space and encloses them, so a rotated quad is still covered. The
// result is the centre and the half size.
Bounds MeshRenderer::bounds() const {
    const WorldPose t = WorldPose::Of(transform());
    // Starts inside out, so the first corner sets both limits.
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (Vec2 c : {Vec2{-0.5f, -0.5f}, Vec2{0.5f, -0.5f}, Vec2{0.5f, 0.5f}, Vec2{-0.5f, 0.5f}}) {
        const Vec3 w = t.TransformPoint({c.x * size.x, c.y * size.y, 0});
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void MeshRenderer::Draw(DrawBatcher& batch) {
    if (!sharedMaterial) return;
    const auto texture = sharedMaterial->mainTexture();
    if (!texture) return;
    const Texture2D* drawn = TextureToDraw(texture, batch);
    const Color tint = sharedMaterial->color();
    const Vec2 o = sharedMaterial->mainTextureOffset();
    const Vec2 s = sharedMaterial->GetTextureScale("_MainTex");
    const WorldPose t = WorldPose::Of(transform());
    const auto across = Split(o.x, s.x), up = Split(o.y, s.y);
    for (const Span& sy : up) {
        // Spans run 0..1 but the quad is centred on the transform, hence the shift by half.
        const float y0 = (sy.from - 0.5f) * size.y, y1 = (sy.to - 0.5f) * size.y;
        // Texture v runs down from the top row; our v runs up.
        const float vB = 1 - sy.uFrom, vT = 1 - sy.uTo;
        for (const Span& sx : across) {
            const float x0 = (sx.from - 0.5f) * size.x, x1 = (sx.to - 0.5f) * size.x;
            // Corners and texture coordinates share one order: bottom left, bottom right, top
            // right, top left. Change both together.
            const DrawBatcher::Corners corners{
                t.TransformPoint({x0, y0, 0}), t.TransformPoint({x1, y0, 0}),
                t.TransformPoint({x1, y1, 0}), t.TransformPoint({x0, y1, 0})};
            const DrawBatcher::Uvs uvs{Vec2{sx.uFrom, vB}, Vec2{sx.uTo, vB}, Vec2{sx.uTo, vT},
                                       Vec2{sx.uFrom, vT}};
            batch.AddWorldQuad(drawn, corners, uvs, tint, blendMode());
        }
    }
}

}  // namespace engine
