#include "engine/ui/Graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ScrollRect.h"

namespace engine {

Canvas* Graphic::canvas() const {
    return gameObject().GetComponentInParent<Canvas>();
}

void Graphic::SetAnimatedColor(Color c) {
    // The alpha curve has its own channel; a colour curve keeps the current alpha.
    color = {c.r, c.g, c.b, color.a};
}

Color Graphic::drawnColor() const {
    Color c = color * tint;
    c.a *= CanvasGroup::AlphaOf(gameObject());
    return c;
}

void Graphic::SetAnimatedAlpha(float alpha) {
    if (const CanvasGroup* g = GetComponent<CanvasGroup>(); g && g->isActiveAndEnabled()) return;
    color.a = alpha;
}

bool Graphic::Contains(Vec2 p) const {
    if (!placement().rect.Contains(p)) return false;
    Rect clip;
    return !ClipRect(clip) || clip.Contains(p);
}

bool Graphic::ClipRect(Rect& clip) const {
    bool clipped = false;
    // Every scroll view above cuts what is inside its viewport.
    for (const GameObject* child = &gameObject(); child; child = child->parent()) {
        const GameObject* above = child->parent();
        if (!above) break;
        for (const GameObject* owner : std::array<const GameObject*, 2>{above, above->parent()}) {
            if (!owner) continue;
            const ScrollRect* sr = owner->GetComponent<ScrollRect>();
            if (!sr || !sr->isActiveAndEnabled()) continue;
            const RectTransform* vp = sr->viewportRect();
            if (!vp || &vp->gameObject() != above) continue;
            const Rect r = vp->canvasRect();
            if (!clipped) {
                clip = r;
                clipped = true;
            } else {
                const float x0 = std::max(clip.x, r.x), y0 = std::max(clip.y, r.y);
                const float x1 = std::min(clip.xMax(), r.xMax()),
                            y1 = std::min(clip.yMax(), r.yMax());
                clip = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
            }
            break;
        }
        if (above->GetComponent<Canvas>()) break;
    }
    return clipped;
}

bool ClipQuad(UiQuad& q, const Rect& clip) {
    const Rect r = q.rect;
    if (r.width <= 0 || r.height <= 0) return false;
    const float x0 = std::max(r.x, clip.x), x1 = std::min(r.xMax(), clip.xMax());
    const float y0 = std::max(r.y, clip.y), y1 = std::min(r.yMax(), clip.yMax());
    if (x1 <= x0 || y1 <= y0) return false;
    // An edge that is not cut keeps its coordinate, and a cut one stays between the two: SDL's
    // software renderer draws nothing for a texture coordinate a rounding step outside 0..1.
    const auto at = [](float a, float b, float edge, float from, float size) {
        return edge == from ? a : std::lerp(a, b, std::clamp((edge - from) / size, 0.0f, 1.0f));
    };
    const float u0 = q.uLeft, u1 = q.uRight, vb = q.vBottom, vt = q.vTop;
    q.uLeft = at(u0, u1, x0, r.x, r.width);
    q.uRight = at(u1, u0, x1, r.xMax(), -r.width);
    q.vBottom = at(vb, vt, y0, r.y, r.height);
    q.vTop = at(vt, vb, y1, r.yMax(), -r.height);
    q.rect = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

}  // namespace engine
