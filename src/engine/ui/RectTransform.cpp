/*
 * Works out an element's rectangle by recursion up the parent chain: placement() asks the link
 * above for its placement, then applies anchors, size, pivot and local transform. The recursion
 * ends at a canvas or at an empty link. Relink caches only the pointers of the chain, so the
 * numbers are computed afresh on each call.
 */
#include "engine/ui/RectTransform.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void RectTransform::Register() {
    ComponentRegistry::Register<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

RectTransform::Link RectTransform::LinkOf(const GameObject& object) {
    // A canvas starts the chain (a nested canvas too: it lays out like any element inside its
    // parent canvas only through its own rectangle, which it defines).
    for (const GameObject* o = &object; o; o = o->parent()) {
        // The canvas is tested first, so an object with both components counts as a canvas.
        if (const Canvas* canvas = o->GetComponent<Canvas>()) return {canvas, nullptr};
        if (const RectTransform* rt = o->GetComponent<RectTransform>()) return {nullptr, rt};
    }
    return {};
}

UiPlacement RectTransform::PlacementOf(const Link& link) {
    if (link.canvas) return {link.canvas->rect(), {1, 1}};
    if (link.element) return link.element->placement();
    return {};
}

void RectTransform::Relink() const {
    const Engine* engine = Engine::TryGet();
    const uint64_t version = engine ? engine->structureVersion() : 0;
    // Version 0 means nothing can be cached, so the links are searched again on each call.
    // Otherwise the raw pointers are kept for as long as the structure version stays the same.
    if (version != 0 && linkedAt_ == version) return;
    ownCanvas_ = GetComponent<Canvas>();
    const GameObject* parent = gameObject().parent();
    above_ = parent ? LinkOf(*parent) : Link{};
    linkedAt_ = version;
}

UiPlacement RectTransform::placement() const {
    Relink();
    if (ownCanvas_) return {ownCanvas_->rect(), {1, 1}};
    const UiPlacement outer = PlacementOf(above_);
    const Rect& pr = outer.rect;
    const Vec2 s = outer.scale;
    // The outer rectangle is already scaled; dividing gives the parent's size in its own units,
    // the ones sizeDelta is added in. A parent 400 wide with anchors 0..1 and sizeDelta -20 gives
    // 380.
    const Vec2 parentSize{s.x != 0 ? pr.width / s.x : 0, s.y != 0 ? pr.height / s.y : 0};
    const Vec2 size{(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
                    (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
    // The anchors' reference point: between the anchors, as far along as the pivot.
    const Vec2 aMin{pr.x + anchorMin.x * pr.width, pr.y + anchorMin.y * pr.height};
    const Vec2 aMax{pr.x + anchorMax.x * pr.width, pr.y + anchorMax.y * pr.height};
    const Vec2 ref{aMin.x + (aMax.x - aMin.x) * pivot.x, aMin.y + (aMax.y - aMin.y) * pivot.y};
    const Vec3 local = transform().localPosition();
    // Offsets use the parent's scale only. The element's own scale enters below, in the drawn
    // size, so it grows about its pivot without moving it.
    const Vec2 pivotAt{ref.x + (anchoredPosition.x + local.x) * s.x,
                       ref.y + (anchoredPosition.y + local.y) * s.y};
    const Vec3 own = transform().localScale();
    const Vec2 scale{s.x * own.x, s.y * own.y};
    const Vec2 drawn{size.x * scale.x, size.y * scale.y};
    // With the pivot 0.5 standing at 300, size 100 and total scale 2, the rectangle runs from 200
    // to 400.
    return {Rect(pivotAt.x - pivot.x * drawn.x, pivotAt.y - pivot.y * drawn.y, drawn.x, drawn.y),
            scale};
}

Vec2 RectTransform::size() const {
    const UiPlacement p = placement();
    return {p.scale.x != 0 ? p.rect.width / p.scale.x : 0,
            p.scale.y != 0 ? p.rect.height / p.scale.y : 0};
}

}  // namespace engine
