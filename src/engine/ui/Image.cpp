/*
 * Builds the one quad that draws an image and reads its two enum settings from JSON. Populate
 * starts from the element's rectangle and colour, adds the sprite's texture range, fits the
 * proportions and then cuts the fill. Each step works on the rectangle the step before it left, so
 * their order matters.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

void Image::Register() {
    ComponentRegistry::Register<Image>("Image")
        .Field("sprite", &Image::sprite)
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount);
}

bool FieldTraits<ImageType>::Read(ImageType& out, const Json& j, LoadContext& ctx,
                                  const std::string& path) {
    // The JSON value is compared as a whole, so a number or null matches neither word and reaches
    // Fail, with `out` left untouched.
    if (j == "simple") {
        out = ImageType::Simple;
    } else if (j == "filled") {
        out = ImageType::Filled;
    } else {
        return ctx.Fail(path, "expected \"simple\" or \"filled\", found " + j.dump());
    }
    return true;
}

bool FieldTraits<FillMethod>::Read(FillMethod& out, const Json& j, LoadContext& ctx,
                                   const std::string& path) {
    if (j == "horizontal") {
        out = FillMethod::Horizontal;
    } else if (j == "vertical") {
        out = FillMethod::Vertical;
    } else {
        return ctx.Fail(path, "expected \"horizontal\" or \"vertical\", found " + j.dump());
    }
    return true;
}

void Image::Populate(std::vector<UiQuad>& out, float) {
    UiQuad q;
    q.rect = placement().rect;
    q.color = drawnColor();
    if (sprite) {
        q.texture = sprite->texture().get();
        q.uLeft = sprite->uLeft();
        q.uRight = sprite->uRight();
        q.vBottom = sprite->vBottom();
        q.vTop = sprite->vTop();
        const Vec2 s = sprite->size();
        // The size checks guard the divisions. A 200x100 sprite in a 100x100 rectangle gives k =
        // min(0.5, 1) = 0.5, so it is drawn 100x50 about the same centre.
        if (preserveAspect && s.x > 0 && s.y > 0 && q.rect.width > 0 && q.rect.height > 0) {
            const float k = std::min(q.rect.width / s.x, q.rect.height / s.y);
            const Vec2 c = q.rect.center();
            q.rect = Rect(c.x - s.x * k / 2, c.y - s.y * k / 2, s.x * k, s.y * k);
        }
    }
    if (type == ImageType::Filled) {
        const float f = std::clamp(fillAmount, 0.0f, 1.0f);
        // An empty fill adds no quad at all.
        if (f <= 0) return;
        Rect& r = q.rect;
        if (fillMethod == FillMethod::Horizontal) {
            // Rectangle and texture range shrink by the same fraction, so the picture is cut, not
            // squeezed: width 200, u 0..1 and f 0.25 give width 50 and u 0..0.25, or u 0.75..1
            // from the right.
            const float w = r.width * f, du = (q.uRight - q.uLeft) * f;
            if (fillOrigin == 0) {
                r.width = w;
                q.uRight = q.uLeft + du;
            } else {
                // Must come before the width changes, since xMax() depends on the old width.
                r.x = r.xMax() - w;
                r.width = w;
                q.uLeft = q.uRight - du;
            }
        } else {
            const float h = r.height * f, dv = (q.vTop - q.vBottom) * f;
            if (fillOrigin == 0) {
                r.height = h;
                q.vTop = q.vBottom + dv;
            } else {
                r.y = r.yMax() - h;
                r.height = h;
                q.vBottom = q.vTop - dv;
            }
        }
    }
    out.push_back(q);
}

void Image::SetAnimatedSprite(const std::string& spritePath) {
    if (spritePath.empty()) {
        sprite.reset();
        return;
    }
    if (sprite && sprite->name == spritePath) return;
    // A failed load keeps the current sprite; only an empty path clears it.
    if (auto s = Sprite::Load(spritePath)) sprite = std::move(s);
}

}  // namespace engine
