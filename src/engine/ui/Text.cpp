/*
 * Draws a string as one textured quad. Populate stores the pixel density and calls Rasterise,
 * which returns early while its inputs are unchanged; otherwise it has LayOut break and measure
 * the lines, then renders them in white into a new texture. Populate then places that texture in
 * the rectangle and tints it. The size and line getters run the same Rasterise with the density of
 * the last Populate, or 1 before the first.
 */
#include "engine/ui/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/FontCache.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
TTF_Font* FontOfSize(int pixels, bool bold) {
    return FontCache::Shared().Get(bold ? Text::kBoldFontFile : Text::kFontFile, pixels);
}

// Gives 0 both for an empty string and for a failed measurement, so BreakLines counts a string
// that cannot be measured as fitting.
int WidthOf(TTF_Font* font, const std::string& s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Splits at "\n", then (when wrapWidth >= 0) between words so each line fits.
std::vector<std::string> BreakLines(TTF_Font* font, const std::string& text, int wrapWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string para = text.substr(start, end == std::string::npos ? end : end - start);
        if (wrapWidth < 0) {
            lines.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            bool any = false;
            // The bound includes para.size() so that an empty paragraph still runs once and yields
            // an empty line; with < a blank line between two "\n" would vanish.
            while (i <= para.size()) {
                size_t j = para.find(' ', i);
                if (j == std::string::npos) j = para.size();
                const std::string word = para.substr(i, j - i);
                const std::string candidate = line.empty() ? word : line + " " + word;
                // An empty line takes the next word whatever its width, which keeps an overlong
                // word whole. It also drops leading spaces of a wrapped paragraph, because the
                // empty words before them leave the line empty.
                if (line.empty() || WidthOf(font, candidate) <= wrapWidth) {
                    line = candidate;
                } else {
                    lines.push_back(line);
                    line = word;
                }
                any = true;
                i = j + 1;
            }
            if (any) lines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Column and Row depend on TextAnchor listing three columns per row: MiddleRight is 5, so its
// column is 5 % 3 = 2 and its row 5 / 3 = 1.
int Column(TextAnchor a) {
    return static_cast<int>(a) % 3;
}  // 0 left, 1 centre, 2 right
int Row(TextAnchor a) {
    return static_cast<int>(a) / 3;
}  // 0 upper, 1 middle, 2 lower

// Same order as TextAnchor, since Read casts the index found here straight to the enum.
constexpr const char* kAnchorNames[] = {"upperLeft",  "upperCenter",  "upperRight",
                                        "middleLeft", "middleCenter", "middleRight",
                                        "lowerLeft",  "lowerCenter",  "lowerRight"};
}  // namespace

void Text::Register() {
    ComponentRegistry::Register<Text>("Text")
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("wrap", &Text::wrap)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("bold", &Text::bold)
        .Field("bestFit", &Text::bestFit)
        .Field("bestFitMinSize", &Text::bestFitMinSize)
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget);
}

// On an unknown name `out` keeps its value and the failure is reported through the context.
bool FieldTraits<TextAnchor>::Read(TextAnchor& out, const Json& j, LoadContext& ctx,
                                   const std::string& path) {
    for (int i = 0; i < 9; ++i)
        if (j == kAnchorNames[i]) {
            out = static_cast<TextAnchor>(i);
            return true;
        }
    return ctx.Fail(path, "expected an alignment such as \"middleCenter\", found " + j.dump());
}

Text::Layout Text::LayOut(int size, float pixelsPerUnit, Vec2 box) const {
    Layout out;
    out.size = std::max(1, size);
    // Size 32 at 1.5 pixels per unit gives 48 pixels. Size 400 at 2 would give 800 and is held at
    // 512, so k below becomes 1.28 instead of 2; the box is therefore measured with k, not with
    // pixelsPerUnit.
    out.pixels = std::clamp(static_cast<int>(std::lround(out.size * pixelsPerUnit)), 4, 512);
    out.font = FontOfSize(out.pixels, bold);
    if (!out.font) return out;
    const float k = static_cast<float>(out.pixels) / out.size;  // texture pixels per unit
    // -1 turns wrapping off, while a box of zero width gives 0, which still wraps and puts each
    // word on its own line.
    const int wrapPixels = wrap ? static_cast<int>(std::floor(box.x * k)) : -1;
    out.lines = BreakLines(out.font, text, wrapPixels);
    // At least 1, so a zero or negative lineSpacing cannot stack lines upwards or make the height
    // negative.
    out.skip = std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(out.font) * lineSpacing)));
    // The last line adds the font's height rather than a skip: 3 lines with skip 40 and font
    // height 38 take 2 * 40 + 38 = 118 pixels.
    out.height = (static_cast<int>(out.lines.size()) - 1) * out.skip + TTF_FontHeight(out.font);
    out.width = 1;
    for (const std::string& l : out.lines)
        out.width = std::max(out.width, WidthOf(out.font, l));
    // Half a pixel of slack keeps rounding in k from rejecting text that just fills the box.
    out.fits = out.width <= box.x * k + 0.5f && out.height <= box.y * k + 0.5f;
    return out;
}

void Text::Rasterise(float pixelsPerUnit, Vec2 box) {
    const int pixels = std::clamp(static_cast<int>(std::lround(fontSize * pixelsPerUnit)), 4, 512);
    // Only what the layout reads decides whether the texture is still good.
    const Vec2 keyBox{wrap || bestFit ? box.x : 0, bestFit ? box.y : 0};
    // madePixels_ starts at 0 and `pixels` is at least 4, so the first call gets past this test.
    // Colour is not compared because it is applied to the quad, not to the texture.
    if (madePixels_ == pixels && madeText_ == text && madeBox_ == keyBox &&
        madeAlignment_ == alignment && madeSpacing_ == lineSpacing && madeBold_ == bold &&
        madeWrap_ == wrap && madeBestFit_ == bestFit && madeMinSize_ == bestFitMinSize)
        return;
    madeText_ = text;
    madePixels_ = pixels;
    madeBox_ = keyBox;
    madeAlignment_ = alignment;
    madeSpacing_ = lineSpacing;
    madeBold_ = bold;
    madeWrap_ = wrap;
    madeBestFit_ = bestFit;
    madeMinSize_ = bestFitMinSize;
    // Dropped before the early returns below, so empty text or a missing font leaves no texture
    // and Populate adds no quad.
    texture_.reset();
    lines_ = 0;
    shownSize_ = fontSize;
    texturePixelsPerUnit_ = static_cast<float>(pixels) / std::max(1, fontSize);
    if (text.empty()) return;

    Layout layout = LayOut(fontSize, pixelsPerUnit, box);
    if (bestFit && !layout.fits) {
        // The largest size from bestFitMinSize up that fits, found by halving.
        int lo = std::clamp(bestFitMinSize, 1, fontSize), hi = fontSize - 1;
        // When even the smallest size does not fit, this layout stays the result and the text
        // overflows. If bestFitMinSize is fontSize or more, lo starts above hi and the loop is
        // skipped.
        Layout best = LayOut(lo, pixelsPerUnit, box);
        while (lo < hi) {
            // Rounds up so the range shrinks each time: with lo 10 and hi 11, mid is 11, whereas
            // rounding down would give 10 and `lo = mid` would repeat forever. From 10 and 31 the
            // first size tried is 21; if it fits, the next is 26.
            const int mid = (lo + hi + 1) / 2;
            Layout m = LayOut(mid, pixelsPerUnit, box);
            if (m.fits) {
                lo = mid;
                best = std::move(m);
            } else {
                hi = mid - 1;
            }
        }
        layout = std::move(best);
    }
    TTF_Font* font = layout.font;
    if (!font) return;
    shownSize_ = layout.size;
    texturePixelsPerUnit_ = static_cast<float>(layout.pixels) / layout.size;
    const std::vector<std::string>& lines = layout.lines;
    lines_ = static_cast<int>(lines.size());
    const int skip = layout.skip;
    const int height = layout.height;
    const int width = layout.width;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    for (int i = 0; i < lines_; ++i) {
        // An empty line needs no pixels; its space remains because y0 comes from the line's index.
        if (lines[i].empty()) continue;
        SDL_Surface* glyphs =
            TTF_RenderUTF8_Blended(font, lines[i].c_str(), SDL_Color{255, 255, 255, 255});
        if (!glyphs) {
            Log::Error("cannot render the text \"{}\": {}", lines[i], TTF_GetError());
            continue;
        }
        // RGBA32 is R, G, B, A in memory on either byte order, so byte 3 is the alpha read below.
        // The conversion makes a new surface, hence the two separate frees.
        SDL_Surface* line = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(glyphs);
        if (!line) continue;
        // Aligns each line within the block: in a texture 200 wide, a line of 120 starts at 0, 40
        // or 80.
        const int x0 = Column(alignment) == 0   ? 0
                       : Column(alignment) == 1 ? (width - line->w) / 2
                                                : width - line->w;
        const int y0 = i * skip;
        SDL_LockSurface(line);
        for (int row = 0; row < line->h && y0 + row < height; ++row) {
            // Source rows are stepped by pitch, which may be larger than four bytes per pixel
            // times the width.
            const auto* src =
                static_cast<const uint8_t*>(line->pixels) + static_cast<size_t>(row) * line->pitch;
            uint8_t* dst = rgba.data() + (static_cast<size_t>(y0 + row) * width + x0) * 4;
            // Keeps the more opaque pixel, since with tight spacing a line's transparent top
            // overlaps the line above and would erase its descenders.
            for (int col = 0; col < line->w && x0 + col < width; ++col)
                if (src[col * 4 + 3] > dst[col * 4 + 3])
                    std::memcpy(dst + col * 4, src + col * 4, 4);
        }
        SDL_UnlockSurface(line);
        SDL_FreeSurface(line);
    }
    texture_ = Texture2D::FromRgba(width, height, rgba.data(), "text: " + text);
}

Vec2 Text::BoxUnits() const {
    return BoxUnits(placement());
}

// Takes the scale back out of the placed rectangle: 300 wide at scale 1.5 is 200 units. A zero
// scale gives 0 instead of a division by zero.
Vec2 Text::BoxUnits(const UiPlacement& p) {
    return {p.scale.x != 0 ? p.rect.width / p.scale.x : 0,
            p.scale.y != 0 ? p.rect.height / p.scale.y : 0};
}

int Text::shownFontSize() {
    preferredSize();
    return shownSize_;
}

// Rasterises if needed, then converts texture pixels to units: 96 pixels at 1.5 per unit are 64.
// The other getters call it just to bring shownSize_ and lines_ up to date.
Vec2 Text::preferredSize() {
    Rasterise(lastPixelsPerUnit_, BoxUnits());
    if (!texture_) return {};
    return {texture_->width() / texturePixelsPerUnit_, texture_->height() / texturePixelsPerUnit_};
}

int Text::lineCount() {
    preferredSize();
    return lines_;
}

void Text::Populate(std::vector<UiQuad>& out, float pixelsPerUnit) {
    // Replaces a density of zero or less by 1, because positions are divided by it below.
    lastPixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
    const UiPlacement p = placement();
    Rasterise(lastPixelsPerUnit_, BoxUnits(p));
    if (!texture_) return;
    const float w = texture_->width() / texturePixelsPerUnit_ * p.scale.x;
    const float h = texture_->height() / texturePixelsPerUnit_ * p.scale.y;
    const Rect& r = p.rect;
    float x = Column(alignment) == 0   ? r.x
              : Column(alignment) == 1 ? r.x + (r.width - w) / 2
                                       : r.xMax() - w;
    // y grows upwards here, so upper text hangs from yMax. Text larger than the rectangle spills
    // away from the aligned edge, or over both sides when centred.
    float y = Row(alignment) == 0   ? r.yMax() - h
              : Row(alignment) == 1 ? r.y + (r.height - h) / 2
                                    : r.y;
    // Whole output pixels keep the glyphs sharp.
    x = std::round(x * lastPixelsPerUnit_) / lastPixelsPerUnit_;
    // Rounds in pixels and converts back: 10.3 at 2 pixels per unit is 20.6, becomes 21, and ends
    // as 10.5.
    y = std::round(y * lastPixelsPerUnit_) / lastPixelsPerUnit_;
    UiQuad q;
    // The quad gets a raw pointer; texture_ holds the reference until the next rebuild resets it.
    q.texture = texture_.get();
    q.rect = Rect(x, y, w, h);
    q.color = drawnColor();
    out.push_back(q);
}

}  // namespace engine
