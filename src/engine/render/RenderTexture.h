#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

/// A rectangle of whole pixels, x0 ≤ x < x1 and y0 ≤ y < y1, rows counted from the top (as
/// RenderVertex positions are).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    /// The smallest rectangle holding both.
    PixelRect Union(const PixelRect& o) const;
    /// This one grown by `margin` pixels on every side.
    PixelRect Grown(int margin) const {
        return {x0 - margin, y0 - margin, x1 + margin, y1 + margin};
    }
    /// Clipped to 0 ≤ x < width, 0 ≤ y < height.
    PixelRect Clipped(int width, int height) const;
    bool Overlaps(const PixelRect& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    bool operator==(const PixelRect&) const = default;
};

/// A picture that lives only in the back end: a camera or a full-frame pass draws into it,
/// later draws read it. Made and recycled by RenderTexturePool.
///
/// It also remembers, where it can, which parts were drawn since it was last cleared: outside
/// them every pixel still holds the clear colour, so a pass that adds or blends this picture
/// over another need only draw those parts (a glow layer is mostly empty).
class RenderTexture {
public:
    /// Width and height in pixels (at least 1).
    RenderTexture(int width, int height);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    /// Size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    /// Unique for the process, from the same counter as Texture2D ids.
    uint64_t id() const { return id_; }

    /// Drawn parts are merged into at most this many rectangles.
    static constexpr size_t kMaxDrawnRects = 8;
    /// What is known of the picture: when `known`, every pixel outside `drawn` is `background`.
    struct Content {
        bool known = false;
        Color background;
        std::vector<PixelRect> drawn;
    };
    const Content& content() const { return content_; }
    /// The picture was cleared to `background`: nothing drawn yet.
    void ClearContent(Color background);
    /// Anything may be anywhere (drawn by something that does not say where).
    void ForgetContent();
    /// `r` was drawn (clipped to the picture; nothing when the content is unknown).
    void AddDrawn(PixelRect r);
    /// Where this picture differs from its background, scaled to a picture of width × height:
    /// the drawn rectangles, the whole picture when that is not known, none when nothing was
    /// drawn.
    std::vector<PixelRect> Regions(int width, int height) const;

private:
    int width_, height_;
    uint64_t id_;
    Content content_;
};

}  // namespace engine
