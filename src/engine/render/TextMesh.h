#pragma once

#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Drawable.h"

namespace engine {

class Texture2D;

/// A text label in world space (DejaVu Sans through SDL2_ttf). The text is rasterised once into
/// a texture, again only when the text or the font size changes, and drawn as one quad.
class TextMesh : public Drawable {
public:
    static void Register();

    /// UTF-8; "\n" breaks lines.
    std::string text;
    /// Size the glyphs are rasterised at, in points (sharpness, not world size).
    int fontSize = 64;
    /// World units of one line of text, before scale.
    float lineHeight = 0.5f;
    /// The text's colour (glyphs are white, multiplied by it).
    Color color = Color::white();
    /// The point of the text's box that stands on the transform (0..1; centre by default).
    Vec2 pivot{0.5f, 0.5f};

    /// Size of the text's box in world units before scale (zero for empty text).
    Vec2 textSize();
    Bounds bounds() const override;
    bool cullsByBounds() const override { return true; }
    void Draw(DrawBatcher& batch) override;

    /// The font file labels use.
    static constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

private:
    void Rasterise();
    std::shared_ptr<Texture2D> texture_;
    std::string renderedText_;
    int renderedSize_ = 0;
    float lineSkip_ = 1;  // pixels per line in texture_
};

}  // namespace engine
