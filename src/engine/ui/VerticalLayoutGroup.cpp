/*
 * Walks the children in order with a running offset y from the top edge, rewriting each row's
 * anchors, size and position. With fitHeight the final offset then sets the group's own height.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// An object's height in its own units (before scale); 0 when it is scaled to nothing.
float UnscaledHeight(const GameObject* go) {
    if (!go) return 0;
    const UiPlacement p = RectTransform::PlacementOf(*go);
    return p.scale.y != 0 ? p.rect.height / p.scale.y : 0;
}
}  // namespace

void VerticalLayoutGroup::Register() {
    ComponentRegistry::Register<VerticalLayoutGroup>("VerticalLayoutGroup")
        .Field("paddingTop", &VerticalLayoutGroup::paddingTop)
        .Field("paddingBottom", &VerticalLayoutGroup::paddingBottom)
        .Field("paddingLeft", &VerticalLayoutGroup::paddingLeft)
        .Field("paddingRight", &VerticalLayoutGroup::paddingRight)
        .Field("spacing", &VerticalLayoutGroup::spacing)
        .Field("childForceExpandWidth", &VerticalLayoutGroup::childForceExpandWidth)
        .Field("fitHeight", &VerticalLayoutGroup::fitHeight);
}

void VerticalLayoutGroup::Rebuild() {
    float y = paddingTop;
    bool first = true;
    const float ownHeight = UnscaledHeight(&gameObject());
    for (Transform* child : transform().children()) {
        GameObject& go = child->gameObject();
        if (!go.activeSelf()) continue;
        RectTransform* rt = go.GetComponent<RectTransform>();
        if (!rt) continue;
        if (!first) y += spacing;
        first = false;
        // A row keeps its height; a vertical anchor span becomes part of its sizeDelta.
        const float height = rt->sizeDelta.y + (rt->anchorMax.y - rt->anchorMin.y) * ownHeight;
        // With both anchors at the top the span is 0, so the next Rebuild reads back the same
        // height and repeated calls do not make rows grow.
        rt->anchorMin.y = rt->anchorMax.y = 1;
        rt->sizeDelta.y = height;
        // Positions refer to the pivot and go negative downwards: y 10, height 40 and pivot 0.5
        // give -(10 + 20) = -30.
        rt->anchoredPosition.y = -(y + (1 - rt->pivot.y) * height);
        if (childForceExpandWidth) {
            rt->anchorMin.x = 0;
            rt->anchorMax.x = 1;
            // Padding 10 left and 30 right gives a size delta of -40 and, at pivot 0.5, a position
            // of -10; in a group 200 wide the row covers 10 to 170.
            rt->sizeDelta.x = -(paddingLeft + paddingRight);
            rt->anchoredPosition.x = paddingLeft - rt->pivot.x * (paddingLeft + paddingRight);
        }
        y += height;
    }
    if (!fitHeight) return;
    if (RectTransform* own = GetComponent<RectTransform>()) {
        const float span = own->anchorMax.y - own->anchorMin.y;
        // Subtracts the height the anchors already supply: rows of 300 with a span of 1 in a
        // parent 200 high need a size delta of 100.
        own->sizeDelta.y = y + paddingBottom - span * UnscaledHeight(gameObject().parent());
    }
}

}  // namespace engine
