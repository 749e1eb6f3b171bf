/*
 * Keeps track of where a render target may differ from its clear colour, so later passes can skip
 * the rest. ClearContent starts the tracking, AddDrawn then collects clipped rectangles, and
 * Regions scales them to another picture's size. Until a clear, or after ForgetContent, AddDrawn
 * records nothing and Regions answers with the whole picture.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

PixelRect PixelRect::Union(const PixelRect& o) const {
    // An empty rectangle's corners must not count, or they would stretch the result.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelRect PixelRect::Clipped(int width, int height) const {
    // A rectangle wholly outside collapses to an empty one: x 12..20 at width 10 becomes 10..10.
    return {std::clamp(x0, 0, width), std::clamp(y0, 0, height), std::clamp(x1, 0, width),
            std::clamp(y1, 0, height)};
}

RenderTexture::RenderTexture(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)), id_(NextTextureId()) {}

RenderTexture::~RenderTexture() {
    Renderer::ForgetTextureEverywhere(id_);
}

void RenderTexture::ClearContent(Color background) {
    content_.known = true;
    content_.background = background;
    content_.drawn.clear();
}

void RenderTexture::ForgetContent() {
    content_.known = false;
    content_.drawn.clear();
}

void RenderTexture::AddDrawn(PixelRect r) {
    if (!content_.known) return;
    r = r.Clipped(width_, height_);
    if (r.empty()) return;
    auto& drawn = content_.drawn;
    // Swallow every rectangle the new one touches; the merged one may touch more.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i].Overlaps(r.Grown(1))) {
                // Growing by one pixel also catches rectangles that only share an edge: 0..4 and
                // 4..8 join into 0..8.
                r = r.Union(drawn[i]);
                drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                // The erase shifted the list and r is larger now, so the scan starts over; each
                // pass removes an entry, so it ends.
                break;
            }
    }
    if (drawn.size() >= kMaxDrawnRects) {
        // Full: join the one whose union grows least.
        size_t best = 0;
        long long growth = -1;
        for (size_t i = 0; i < drawn.size(); ++i) {
            // Extra pixels the join would cover; on a tie the earliest entry wins.
            const long long g = drawn[i].Union(r).area() - drawn[i].area();
            if (growth < 0 || g < growth) {
                growth = g;
                best = i;
            }
        }
        r = r.Union(drawn[best]);
        drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(best));
    }
    drawn.push_back(r);
}

std::vector<PixelRect> RenderTexture::Regions(int width, int height) const {
    if (!content_.known) return {PixelRect{0, 0, width, height}};
    const double sx = static_cast<double>(width) / width_,
                 sy = static_cast<double>(height) / height_;
    std::vector<PixelRect> out;
    for (const PixelRect& r : content_.drawn) {
        // Outwards, and a pixel more: scaling with filtering spreads a pixel into its neighbours.
        const PixelRect s{static_cast<int>(std::floor(r.x0 * sx)) - 1,
                          static_cast<int>(std::floor(r.y0 * sy)) - 1,
                          static_cast<int>(std::ceil(r.x1 * sx)) + 1,
                          static_cast<int>(std::ceil(r.y1 * sy)) + 1};
        // At half size, x 10..20 becomes 5..10, then 4..11 with the extra pixel.
        const PixelRect c = s.Clipped(width, height);
        if (!c.empty()) out.push_back(c);
    }
    return out;
}

}  // namespace engine
