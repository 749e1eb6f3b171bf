#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Texture2D;
}  // namespace engine

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace engine {

/// Where text sits in its rectangle: vertical (upper, middle, lower) then horizontal.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// A text label in the element's rectangle (DejaVu Sans through SDL2_ttf). The text is
/// rasterised into a texture at the size it covers on screen, again only when the text, the
/// size, the wrapping width or the alignment changes. Text that does not fit overflows the
/// rectangle (it is not cut).
class Text : public Graphic {
public:
    static void Register();

    /// UTF-8; "\n" breaks lines.
    std::string text;
    /// Line size in canvas units (roughly the height of a capital plus descenders).
    int fontSize = 32;
    TextAnchor alignment = TextAnchor::UpperLeft;
    /// Break lines between words so they fit the rectangle's width (a single longer word
    /// stays whole); otherwise only "\n" breaks them.
    bool wrap = true;
    /// Multiplies the distance between lines.
    float lineSpacing = 1;
    /// DejaVu Sans Bold instead of the regular face.
    bool bold = false;
    /// Shrink the text (down to bestFitMinSize) until it fits the rectangle; a longer
    /// translation then stays inside its button.
    bool bestFit = false;
    int bestFitMinSize = 10;

    /// The size the text takes at the current settings, in canvas units before scale
    /// (zero for empty text).
    Vec2 preferredSize();
    /// The number of lines after wrapping.
    int lineCount();
    /// The size the text is drawn at: fontSize, or smaller when best fit shrank it.
    int shownFontSize();

    void Populate(std::vector<UiQuad>& out, float pixelsPerUnit) override;

    /// The font files texts use, regular and bold.
    static constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBoldFontFile =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

private:
    struct Layout {
        int size = 0, pixels = 0;
        TTF_Font* font = nullptr;
        std::vector<std::string> lines;
        int skip = 1, width = 1, height = 1;
        bool fits = false;
    };
    /// Breaks and measures the text at `size` in a box of `box` units.
    Layout LayOut(int size, float pixelsPerUnit, Vec2 box) const;
    void Rasterise(float pixelsPerUnit, Vec2 box);
    Vec2 BoxUnits() const;
    static Vec2 BoxUnits(const UiPlacement& placement);
    std::shared_ptr<Texture2D> texture_;
    float texturePixelsPerUnit_ = 1;
    int lines_ = 0;
    // What texture_ was made from.
    std::string madeText_;
    int madePixels_ = 0, madeMinSize_ = 0, shownSize_ = 0;
    Vec2 madeBox_{-1, -1};
    bool madeWrap_ = false, madeBestFit_ = false;
    TextAnchor madeAlignment_ = TextAnchor::UpperLeft;
    float madeSpacing_ = 1;
    bool madeBold_ = false;
    float lastPixelsPerUnit_ = 1;
};

/// "upperLeft", "upperCenter", ..., "lowerRight".
template <>
struct FieldTraits<TextAnchor> {
    static bool Read(TextAnchor& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(TextAnchor& dst, const TextAnchor& src, const CloneMap&) { dst = src; }
};

}  // namespace engine
