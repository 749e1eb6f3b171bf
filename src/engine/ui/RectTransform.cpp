#include "engine/ui/RectTransform.h"

#include "engine/scene/ComponentRegistry.h"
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

UiPlacement RectTransform::placement() const {
    return PlacementOf(gameObject());
}

Vec2 RectTransform::size() const {
    const UiPlacement p = placement();
    return {p.scale.x != 0 ? p.rect.width / p.scale.x : 0,
            p.scale.y != 0 ? p.rect.height / p.scale.y : 0};
}

UiPlacement RectTransform::PlacementOf(const GameObject& object) {
    // A canvas starts the chain (a nested canvas too: it lays out like any element inside its
    // parent canvas only through its own rectangle, which it defines).
    if (const Canvas* canvas = object.GetComponent<Canvas>()) return {canvas->rect(), {1, 1}};
    const GameObject* parent = object.parent();
    const UiPlacement outer = parent ? PlacementOf(*parent) : UiPlacement{};
    const RectTransform* rt = object.GetComponent<RectTransform>();
    if (!rt) return outer;

    const Rect& pr = outer.rect;
    const Vec2 s = outer.scale;
    const Vec2 parentSize{s.x != 0 ? pr.width / s.x : 0, s.y != 0 ? pr.height / s.y : 0};
    const Vec2 size{(rt->anchorMax.x - rt->anchorMin.x) * parentSize.x + rt->sizeDelta.x,
                    (rt->anchorMax.y - rt->anchorMin.y) * parentSize.y + rt->sizeDelta.y};
    // The anchors' reference point: between the anchors, as far along as the pivot.
    const Vec2 aMin{pr.x + rt->anchorMin.x * pr.width, pr.y + rt->anchorMin.y * pr.height};
    const Vec2 aMax{pr.x + rt->anchorMax.x * pr.width, pr.y + rt->anchorMax.y * pr.height};
    const Vec2 ref{aMin.x + (aMax.x - aMin.x) * rt->pivot.x,
                   aMin.y + (aMax.y - aMin.y) * rt->pivot.y};
    const Vec3 local = object.transform().localPosition();
    const Vec2 pivotAt{ref.x + (rt->anchoredPosition.x + local.x) * s.x,
                       ref.y + (rt->anchoredPosition.y + local.y) * s.y};
    const Vec3 own = object.transform().localScale();
    const Vec2 scale{s.x * own.x, s.y * own.y};
    const Vec2 drawn{size.x * scale.x, size.y * scale.y};
    return {Rect(pivotAt.x - rt->pivot.x * drawn.x, pivotAt.y - rt->pivot.y * drawn.y, drawn.x,
                 drawn.y),
            scale};
}

}  // namespace engine
