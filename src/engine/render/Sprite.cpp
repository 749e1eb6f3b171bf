/*
 * Cuts rectangles out of textures, turns them into the texture coordinates a quad is drawn with,
 * and reads sprites from scene JSON. Both the plain load and the JSON reader fetch their picture
 * through Texture2D::Load and end in Create, the one place where the rectangle is clamped and the
 * fields are set. The coordinate getters divide by the texture's current size, so they need the
 * non-null texture that Create ensures.
 */
#include "engine/render/Sprite.h"

#include <nlohmann/json.hpp>

#include "engine/render/Texture2D.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot,
                                       float pixelsPerUnit) {
    if (!texture) return nullptr;
    auto s = std::make_shared<Sprite>();
    const float tw = static_cast<float>(texture->width());
    const float th = static_cast<float>(texture->height());
    rect.x = Mathf::Clamp(rect.x, 0, tw);
    rect.y = Mathf::Clamp(rect.y, 0, th);
    // Uses the x already clamped above, so the order matters: on a texture 64 wide, x 50 and width
    // 30 give width 14, and x 80 gives x 64 and width 0.
    rect.width = Mathf::Clamp(rect.width, 0, tw - rect.x);
    rect.height = Mathf::Clamp(rect.height, 0, th - rect.y);
    s->rect_ = rect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    s->name = texture->name;
    s->texture_ = std::move(texture);
    return s;
}

std::shared_ptr<Sprite> Sprite::Load(const std::string& resourcePath, std::string* error) {
    auto texture = Texture2D::Load(resourcePath, error);
    if (!texture) return nullptr;
    const Rect whole(0, 0, static_cast<float>(texture->width()),
                     static_cast<float>(texture->height()));
    return Create(texture, whole);
}

float Sprite::uLeft() const {
    return rect_.x / static_cast<float>(texture_->width());
}
float Sprite::uRight() const {
    return rect_.xMax() / static_cast<float>(texture_->width());
}
// The rect counts y upwards and v runs downwards, hence the 1 - y. In a texture 100 high, a rect
// with y 20 and height 30 has vBottom 0.8 and vTop 0.5.
float Sprite::vBottom() const {
    return 1.0f - rect_.y / static_cast<float>(texture_->height());
}
float Sprite::vTop() const {
    return 1.0f - rect_.yMax() / static_cast<float>(texture_->height());
}

bool FieldTraits<std::shared_ptr<Sprite>>::Read(std::shared_ptr<Sprite>& out, const Json& j,
                                                LoadContext& ctx, const std::string& path) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    std::string texturePath;
    const Json* rectJson = nullptr;
    float ppu = 100;
    Vec2 pivot{0.5f, 0.5f};
    if (j.is_string()) {
        texturePath = j.get<std::string>();
    } else if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            const std::string at = path + "/" + key;
            if (key == "texture") {
                if (!FieldTraits<std::string>::Read(texturePath, value, ctx, at)) return false;
            } else if (key == "rect") {
                // Only remembered here: keys may come in any order, and the rect is read once the
                // texture has loaded.
                rectJson = &value;
            } else if (key == "ppu") {
                if (!FieldTraits<float>::Read(ppu, value, ctx, at)) return false;
                if (ppu <= 0) return ctx.Fail(at, "pixels per unit must be above 0");
            } else if (key == "pivot") {
                if (!FieldTraits<Vec2>::Read(pivot, value, ctx, at)) return false;
            } else {
                return ctx.Fail(at, "unknown sprite key \"" + key + "\"");
            }
        }
        if (texturePath.empty()) return ctx.Fail(path, "a sprite needs a \"texture\"");
    } else {
        return ctx.Fail(path, "expected a sprite path or object, found " + detail::JsonTypeName(j));
    }
    std::string error;
    auto texture = Texture2D::Load(texturePath, &error);
    if (!texture) return ctx.Fail(path, error);
    Rect rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    if (rectJson) {
        float r[4];
        if (!detail::ReadFloats(*rectJson, r, 4, ctx, path + "/rect")) return false;
        rect = Rect(r[0], r[1], r[2], r[3]);
    }
    out = Sprite::Create(texture, rect, pivot, ppu);
    // Load may hand back a cached texture named after another spelling of the path.
    // SpriteRenderer::SetAnimatedSprite compares this name with its own path to skip a reload.
    out->name = texturePath;
    return true;
}

}  // namespace engine
