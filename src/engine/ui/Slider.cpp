/*
 * Maps a value between two limits to a fraction of a track, and back from the pointer. Code and
 * pointer changes both go through Set, which clamps, moves the fill and handle, then calls
 * listeners if asked. The visuals depend on normalizedValue, so the value is stored before they
 * are updated.
 */
#include "engine/ui/Slider.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Slider::Register() {
    auto r = ComponentRegistry::Register<Slider>("Slider")
                 .Field("fillRect", &Slider::fillRect)
                 .Field("handleRect", &Slider::handleRect)
                 .Field("minValue", &Slider::minValue)
                 .Field("maxValue", &Slider::maxValue)
                 .Field("value", &Slider::value_);
    RegisterSelectableFields(r);
}

void Slider::setValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Reversed limits work too: from 10 to 0, value 2.5 gives -7.5 / -10 = 0.75.
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float n) {
    setValue(minValue + (maxValue - minValue) * n);
}

void Slider::Set(float v, bool notify) {
    // The limits are sorted because std::clamp needs its low bound not to exceed the high one.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (v == value_) return;
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(v);
}

void Slider::Awake() {
    Selectable::Awake();
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    value_ = std::clamp(value_, lo, hi);
    UpdateVisuals();
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const float n = normalizedValue();
    if (RectTransform* fill = fillRect.get()) {
        // Only the x anchors are written: the fill spans from the left edge to n, while the
        // handle's two anchors meet at n.
        fill->anchorMin.x = 0;
        fill->anchorMax.x = n;
    }
    if (RectTransform* handle = handleRect.get()) {
        handle->anchorMin.x = n;
        handle->anchorMax.x = n;
    }
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::SetFromPointer(Vec2 screen) {
    const GameObject* track = &gameObject();
    // The handle's parent is preferred, then the fill's, then this object, so the pointer is
    // measured in the rectangle the anchors refer to.
    if (RectTransform* h = handleRect.get(); h && h->gameObject().parent())
        track = h->gameObject().parent();
    else if (RectTransform* f = fillRect.get(); f && f->gameObject().parent())
        track = f->gameObject().parent();
    Vec2 at, size;
    if (!PointOnTrack(screen, *track, at, size) || size.x <= 0) return;
    // A pointer 50 along a track 200 wide gives 0.25, which is 2.5 for limits 0 and 10. Beyond the
    // ends it stays at the nearer limit.
    setNormalizedValue(std::clamp(at.x / size.x, 0.0f, 1.0f));
}

}  // namespace engine
