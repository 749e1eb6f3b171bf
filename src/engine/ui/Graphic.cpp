/*
 * Works out where a graphic lies, how opaque it is, what cuts it and whether a point hits it. The
 * queries share links to the parents that Relink gathers, and read rectangles, alphas and enabled
 * states through them on each call. ClipQuad is the drawing side of the same clipping: it trims a
 * quad and its texture coordinates to a rectangle.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ScrollRect.h"

namespace engine {

void Graphic::Relink() const {
    const Engine* engine = Engine::TryGet();
    const uint64_t version = engine ? engine->structureVersion() : 0;
    // Version 0 means there is no engine to report changes, so the links are then rebuilt on every
    // call.
    if (version != 0 && linkedAt_ == version) return;
    link_ = RectTransform::LinkOf(gameObject());
    groups_.clear();
    // Disabled groups are kept as well; the readers check isActiveAndEnabled themselves.
    for (const GameObject* o = &gameObject(); o; o = o->parent())
        for (const auto& c : o->components())
            if (const auto* g = dynamic_cast<const CanvasGroup*>(c.get())) groups_.push_back(g);
    clipSteps_.clear();
    for (const GameObject* child = &gameObject(); child; child = child->parent()) {
        const GameObject* above = child->parent();
        if (!above) break;
        const GameObject* outer = above->parent();
        clipSteps_.push_back({above, above->GetComponent<ScrollRect>(),
                              outer ? outer->GetComponent<ScrollRect>() : nullptr,
                              above->GetComponent<Canvas>() != nullptr});
        // The parent holding the canvas is still recorded, then the walk ends: scroll views above
        // belong to another canvas's units.
        if (clipSteps_.back().canvas) break;
    }
    linkedAt_ = version;
}

UiPlacement Graphic::placement() const {
    Relink();
    return RectTransform::PlacementOf(link_);
}

bool Graphic::blocksRaycasts() const {
    Relink();
    for (const CanvasGroup* g : groups_)
        if (g->isActiveAndEnabled() && !g->blocksRaycasts) return false;
    return true;
}

Canvas* Graphic::canvas() const {
    return gameObject().GetComponentInParent<Canvas>();
}

void Graphic::SetAnimatedColor(Color c) {
    // The alpha curve has its own channel; a colour curve keeps the current alpha.
    color = {c.r, c.g, c.b, color.a};
}

Color Graphic::drawnColor() const {
    Relink();
    float alpha = 1;
    for (const CanvasGroup* g : groups_)
        if (g->isActiveAndEnabled()) alpha *= g->alpha;
    Color c = color * tint;
    c.a *= alpha;
    return c;
}

void Graphic::SetAnimatedAlpha(float alpha) {
    // A disabled group does not take the curve; the graphic's own alpha is animated then.
    if (const CanvasGroup* g = GetComponent<CanvasGroup>(); g && g->isActiveAndEnabled()) return;
    color.a = alpha;
}

bool Graphic::Contains(Vec2 p) const {
    if (!placement().rect.Contains(p)) return false;
    Rect clip;
    return !ClipRect(clip) || clip.Contains(p);
}

bool Graphic::ClipRect(Rect& clip) const {
    Relink();
    bool clipped = false;
    // Every scroll view above cuts what is inside its viewport.
    for (const ClipStep& step : clipSteps_) {
        // A viewport may be the scroll view's own object or its direct child, hence the two
        // candidates. Only one whose viewport is this very parent cuts here, which leaves graphics
        // outside the viewport, such as scroll bars, whole.
        for (const ScrollRect* sr : {step.own, step.outer}) {
            if (!sr || !sr->isActiveAndEnabled()) continue;
            const RectTransform* vp = sr->viewportRect();
            if (!vp || &vp->gameObject() != step.above) continue;
            const Rect r = vp->canvasRect();
            if (!clipped) {
                clip = r;
                clipped = true;
            } else {
                const float x0 = std::max(clip.x, r.x), y0 = std::max(clip.y, r.y);
                const float x1 = std::min(clip.xMax(), r.xMax()),
                            y1 = std::min(clip.yMax(), r.yMax());
                // Viewports that do not overlap leave an empty clip, not none: 0..100 and 120..200
                // give x = 120 with width 0.
                clip = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
            }
            break;
        }
        if (step.canvas) break;
    }
    return clipped;
}

bool ClipQuad(UiQuad& q, const Rect& clip) {
    const Rect r = q.rect;
    // Empty rectangles leave here, so the divisions by width and height below never see zero.
    if (r.width <= 0 || r.height <= 0) return false;
    const float x0 = std::max(r.x, clip.x), x1 = std::min(r.xMax(), clip.xMax());
    const float y0 = std::max(r.y, clip.y), y1 = std::min(r.yMax(), clip.yMax());
    if (x1 <= x0 || y1 <= y0) return false;
    // An edge that is not cut keeps its coordinate, and a cut one stays between the two: SDL's
    // software renderer draws nothing for a texture coordinate a rounding step outside 0..1.
    const auto at = [](float a, float b, float edge, float from, float size) {
        return edge == from ? a : std::lerp(a, b, std::clamp((edge - from) / size, 0.0f, 1.0f));
    };
    // Copies of the uncut coordinates, because each edge is interpolated from both originals.
    const float u0 = q.uLeft, u1 = q.uRight, vb = q.vBottom, vt = q.vTop;
    q.uLeft = at(u0, u1, x0, r.x, r.width);
    // Measured back from the far edge, hence the swapped ends and negative size. A quad over
    // 0..200 with u 0..1, clipped to 50..150, gets uLeft 0.25 and uRight 0.75.
    q.uRight = at(u1, u0, x1, r.xMax(), -r.width);
    q.vBottom = at(vb, vt, y0, r.y, r.height);
    q.vTop = at(vt, vb, y1, r.yMax(), -r.height);
    q.rect = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

}  // namespace engine
