/*
 * Scrolls by changing the content's anchoredPosition, and derives the scroll position from the
 * content and viewport rectangles instead of storing it. Drags pass through ScrollBy and Clamp,
 * the scroll bar through SetNormalized, and both paths end in NotifyIfMoved, which updates the bar
 * and then tells the listeners. Each path must read the old position before it moves anything, as
 * the change is found by comparison.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Scrollbar.h"

namespace engine {

namespace {
// These helpers let the same code serve both axes: 0 is x, 1 is y.
float Min(const Rect& r, int axis) {
    return axis == 0 ? r.x : r.y;
}
float Size(const Rect& r, int axis) {
    return axis == 0 ? r.width : r.height;
}
float& Comp(Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float Comp(const Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
}  // namespace

void ScrollRect::Register() {
    ComponentRegistry::Register<ScrollRect>("ScrollRect")
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("vertical", &ScrollRect::vertical)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("verticalScrollbar", &ScrollRect::verticalScrollbar);
}

void ScrollRect::Awake() {
    // Passing the loaded reference through the setter is what attaches the listener. The setter
    // first removes this component's listeners from that same bar, so it is not attached twice.
    SetVerticalScrollbar(verticalScrollbar.get());
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* bar) {
    if (Scrollbar* old = verticalScrollbar.get()) old->onValueChanged.RemoveListeners(*this);
    verticalScrollbar = bar;
    if (!bar) return;
    bar->onValueChanged.AddListener(*this, [this](float v) { setVerticalNormalizedPosition(v); });
    SyncScrollbar();
}

void ScrollRect::SyncScrollbar() {
    Scrollbar* bar = verticalScrollbar.get();
    const RectTransform* vp = viewportRect();
    const RectTransform* c = content.get();
    if (!bar || !vp || !c) return;
    const float contentHeight = c->canvasRect().height;
    // A viewport 200 high over content 800 high gives a handle of 0.25. Content shorter than the
    // viewport, or of no height, gives a full handle.
    bar->setSize(contentHeight > 0 ? std::min(1.0f, vp->canvasRect().height / contentHeight) : 1);
    // Set silently, or the bar would call back into setVerticalNormalizedPosition.
    bar->SetValueWithoutNotify(verticalNormalizedPosition());
}

RectTransform* ScrollRect::viewportRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return GetComponent<RectTransform>();
}

Vec2 ScrollRect::normalizedPosition() const {
    const RectTransform* vp = viewportRect();
    const RectTransform* c = content.get();
    if (!vp || !c) return {0, 1};
    const Rect v = vp->canvasRect(), r = c->canvasRect();
    Vec2 out;
    for (int axis : {0, 1}) {
        // With the viewport at 0..200 and content 800 high, room is 600: content starting at -600
        // is at 1 (top), content starting at 0 is at 0 (bottom).
        const float room = Size(r, axis) - Size(v, axis);
        // Content that fits shows its start: the top, or the left.
        if (room <= 1e-4f)
            Comp(out, axis) = axis == 1 ? 1.0f : 0.0f;
        else
            Comp(out, axis) = std::clamp((Min(v, axis) - Min(r, axis)) / room, 0.0f, 1.0f);
    }
    return out;
}

void ScrollRect::setVerticalNormalizedPosition(float v) {
    SetNormalized(1, v);
}
// The vertical and horizontal flags are not consulted here; they limit ScrollBy and Clamp.
void ScrollRect::SetNormalized(int axis, float n) {
    RectTransform* c = content.get();
    const RectTransform* vp = viewportRect();
    if (!c || !vp) return;
    const Vec2 before = normalizedPosition();
    const Rect v = vp->canvasRect();
    const UiPlacement p = c->placement();
    const float room = Size(p.rect, axis) - Size(v, axis);
    if (room > 1e-4f) {
        // The inverse of normalizedPosition: n = 0.25 with room 600 and the viewport at 0 puts the
        // content's lower edge at -150.
        const float wantMin = Min(v, axis) - std::clamp(n, 0.0f, 1.0f) * room;
        const float s = Comp(p.scale, axis);
        if (s != 0) Comp(c->anchoredPosition, axis) += (wantMin - Min(p.rect, axis)) / s;
    }
    NotifyIfMoved(before);
}

void ScrollRect::ScrollBy(Vec2 delta) {
    RectTransform* c = content.get();
    if (!c) return;
    const Vec2 before = normalizedPosition();
    const UiPlacement p = c->placement();
    if (horizontal && p.scale.x != 0) c->anchoredPosition.x += delta.x / p.scale.x;
    if (vertical && p.scale.y != 0) c->anchoredPosition.y += delta.y / p.scale.y;
    // Clamping comes before the comparison, so pushing content that already rests against an edge
    // raises no event.
    Clamp();
    NotifyIfMoved(before);
}

void ScrollRect::Clamp() {
    RectTransform* c = content.get();
    const RectTransform* vp = viewportRect();
    if (!c || !vp) return;
    const Rect v = vp->canvasRect();
    const UiPlacement p = c->placement();
    for (int axis : {0, 1}) {
        if ((axis == 0 && !horizontal) || (axis == 1 && !vertical)) continue;
        const float s = Comp(p.scale, axis);
        if (s == 0) continue;
        const float lo = Min(p.rect, axis), size = Size(p.rect, axis);
        const float vlo = Min(v, axis), vsize = Size(v, axis);
        // Content larger than the viewport can leave a gap at one edge at most, so one shift is
        // enough. Content from -650 to 150 under a viewport of 0..200 leaves 50 free at the top
        // and is shifted up by 50.
        float shift = 0;
        if (size <= vsize) {
            // Fits: pinned to the top (or left).
            shift = axis == 1 ? (vlo + vsize) - (lo + size) : vlo - lo;
        } else if (lo > vlo) {
            shift = vlo - lo;
        } else if (lo + size < vlo + vsize) {
            shift = (vlo + vsize) - (lo + size);
        }
        Comp(c->anchoredPosition, axis) += shift / s;
    }
}

void ScrollRect::NotifyIfMoved(Vec2 before) {
    SyncScrollbar();
    const Vec2 now = normalizedPosition();
    // The tolerance keeps rounding noise from counting as a move. The bar is already in step when
    // listeners run.
    if (std::fabs(now.x - before.x) > 1e-6f || std::fabs(now.y - before.y) > 1e-6f)
        onValueChanged.Invoke(now);
}

void ScrollRect::OnDrag(const PointerEventData& e) {
    const Canvas* canvas = GetComponentInParent<Canvas>();
    if (!canvas) return;
    Vec2 a, b;
    // Both ends of the movement are converted, because the pointer moves in screen pixels and the
    // content in canvas units.
    if (!canvas->ScreenToCanvas(e.position - e.delta, a) || !canvas->ScreenToCanvas(e.position, b))
        return;
    ScrollBy(b - a);
}

}  // namespace engine
