/*
 * Renders a label's text into a white texture when it is first needed, then places that texture as
 * a tinted quad around the pivot. Measuring, culling and drawing all go through textSize, which
 * calls Rasterise first, so whichever comes first after a change pays for the new texture. The
 * texture, the text and size it was made from, and its line skip form one cached state.
 */
#include "engine/render/TextMesh.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/FontCache.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"

namespace engine {

void TextMesh::Register() {
    ComponentRegistry::Register<TextMesh>("TextMesh")
        .Field("text", &TextMesh::text)
        .Field("fontSize", &TextMesh::fontSize)
        .Field("lineHeight", &TextMesh::lineHeight)
        .Field("color", &TextMesh::color)
        .Field("pivot", &TextMesh::pivot)
        .Field("sortingOrder", &Drawable::sortingOrder);
}

void TextMesh::Rasterise() {
    const int points = std::clamp(fontSize, 4, 512);
    // Compares the clamped size, so going from 600 to 700 points renders nothing new. Without a
    // texture the test fails, so a failed rendering is tried again at the next call.
    if (texture_ && renderedText_ == text && renderedSize_ == points) return;
    renderedText_ = text;
    renderedSize_ = points;
    // Dropped before anything can fail, so a failure leaves no label instead of the old text.
    texture_.reset();
    if (text.empty()) return;
    TTF_Font* font = FontCache::Shared().Get(kFontFile, points);
    if (!font) return;
    SDL_Surface* glyphs =
        TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!glyphs) {
        Log::Error("cannot render the text \"{}\": {}", text, TTF_GetError());
        return;
    }
    auto texture = Texture2D::FromSurface(glyphs, "text: " + text);
    SDL_FreeSurface(glyphs);
    if (!texture) return;
    texture_ = std::move(texture);
    lineSkip_ = static_cast<float>(std::max(1, TTF_FontLineSkip(font)));
}

Vec2 TextMesh::textSize() {
    Rasterise();
    if (!texture_) return {};
    // With lineHeight 0.5 and a line skip of 75 pixels, a texture 150 pixels high is 1 unit high.
    // Rasterise keeps the skip at 1 or more, so this never divides by zero.
    const float unitsPerPixel = lineHeight / lineSkip_;
    return {static_cast<float>(texture_->width()) * unitsPerPixel,
            static_cast<float>(texture_->height()) * unitsPerPixel};
}

Bounds TextMesh::bounds() const {
    // Measuring may have to rasterise, which changes the cached members. Empty text has size zero,
    // so all four corners fall on the transform's position.
    const Vec2 s = const_cast<TextMesh*>(this)->textSize();
    const Transform& t = transform();
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (Vec2 c : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) {
        const Vec3 w = t.TransformPoint({(c.x - pivot.x) * s.x, (c.y - pivot.y) * s.y, 0});
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void TextMesh::Draw(DrawBatcher& batch) {
    const Vec2 s = textSize();
    if (!texture_) return;
    const Transform& t = transform();
    const float x0 = -pivot.x * s.x, y0 = -pivot.y * s.y;
    const DrawBatcher::Corners corners{
        t.TransformPoint({x0, y0, 0}), t.TransformPoint({x0 + s.x, y0, 0}),
        t.TransformPoint({x0 + s.x, y0 + s.y, 0}), t.TransformPoint({x0, y0 + s.y, 0})};
    // Corners start at the bottom left, while v is 0 at the top row, so the bottom corners take v
    // 1.
    const DrawBatcher::Uvs uvs{Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}};
    batch.AddWorldQuad(TextureToDraw(texture_, batch), corners, uvs, color);
}

}  // namespace engine
