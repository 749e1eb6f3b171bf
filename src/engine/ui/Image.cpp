#include "engine/ui/Image.h"

#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

void Image::Register() {
    ComponentRegistry::Register<Image>("Image")
        .Field("sprite", &Image::sprite)
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Field("preserveAspect", &Image::preserveAspect);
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
        if (preserveAspect && s.x > 0 && s.y > 0 && q.rect.width > 0 && q.rect.height > 0) {
            const float k = std::min(q.rect.width / s.x, q.rect.height / s.y);
            const Vec2 c = q.rect.center();
            q.rect = Rect(c.x - s.x * k / 2, c.y - s.y * k / 2, s.x * k, s.y * k);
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
    if (auto s = Sprite::Load(spritePath)) sprite = std::move(s);
}

}  // namespace engine
