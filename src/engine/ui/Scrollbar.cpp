/*
 * Keeps a value and a handle size within 0..1 and shows them through the handle's anchors. Pointer
 * input becomes a distance along the track in PointerAlong, and a changed value passes through
 * Set, which moves the handle before calling listeners. A press sets grabOffset_, which the drags
 * after it rely on.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Scrollbar::Register() {
    auto r = ComponentRegistry::Register<Scrollbar>("Scrollbar")
                 .Field("handleRect", &Scrollbar::handleRect)
                 .Field("vertical", &Scrollbar::vertical)
                 .Field("value", &Scrollbar::value_)
                 .Field("size", &Scrollbar::size_);
    RegisterSelectableFields(r);
}

void Scrollbar::setValue(float v) {
    Set(v, true);
}
void Scrollbar::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Scrollbar::Set(float v, bool notify) {
    v = std::clamp(v, 0.0f, 1.0f);
    // Stopping on an equal value also ends the round when a listener writes the same value back.
    if (v == value_) return;
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(v);
}

void Scrollbar::setSize(float s) {
    size_ = std::clamp(s, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::Awake() {
    Selectable::Awake();
    // Loaded fields bypass the setters, so they are clamped here.
    value_ = std::clamp(value_, 0.0f, 1.0f);
    size_ = std::clamp(size_, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    RectTransform* h = handleRect.get();
    if (!h) return;
    // Value 0.5 with size 0.2 spans 0.4..0.6, and value 1 spans 0.8..1, so the handle stays inside
    // the track.
    const float lo = value_ * (1 - size_), hi = lo + size_;
    if (vertical) {
        h->anchorMin = {0, lo};
        h->anchorMax = {1, hi};
    } else {
        h->anchorMin = {lo, 0};
        h->anchorMax = {hi, 1};
    }
}

bool Scrollbar::PointerAlong(Vec2 screen, float& along, float& length) const {
    const GameObject* track = &gameObject();
    // The handle's anchors are fractions of its parent, so the pointer is measured in that same
    // rectangle.
    if (RectTransform* h = handleRect.get(); h && h->gameObject().parent())
        track = h->gameObject().parent();
    Vec2 at, size;
    if (!PointOnTrack(screen, *track, at, size)) return false;
    along = vertical ? at.y : at.x;
    length = vertical ? size.y : size.x;
    return length > 0;
}

void Scrollbar::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    float along = 0, length = 0;
    if (!PointerAlong(e.position, along, length)) return;
    const float handle = size_ * length;
    const float start = value_ * (length - handle);
    // On a track 100 long with size 0.2 and value 0.5 the handle covers 40..60; a press at 45
    // stores -5.
    if (along >= start && along <= start + handle) {
        grabOffset_ = along - (start + handle / 2);  // keep hold of the handle where pressed
    } else {
        grabOffset_ = 0;
        OnDrag(e);
    }
}

void Scrollbar::OnDrag(const PointerEventData& e) {
    if (!IsInteractable()) return;
    float along = 0, length = 0;
    if (!PointerAlong(e.position, along, length)) return;
    const float room = length * (1 - size_);
    if (room <= 0) return;
    // The inverse of `start` above: 45 + 5 - 10 = 40, over a room of 80, gives 0.5 again, so
    // grabbing the handle does not move it. Pointers past the ends are clamped by setValue.
    setValue((along - grabOffset_ - size_ * length / 2) / room);
}

}  // namespace engine
