/*
 * Keeps the interactable and pressed state of a control and turns it into a tint: each change of
 * state here ends in ApplyLook. Subclasses that override these handlers call them first, and use
 * PointOnTrack to measure the pointer.
 */
#include "engine/ui/Selectable.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Selectable::setInteractable(bool on) {
    interactable_ = on;
    // Drops a press in progress, so the control does not look pressed when it is made interactable
    // again.
    if (!on) pressed_ = false;
    ApplyLook();
}

bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    ApplyLook();
}

void Selectable::OnDisable() {
    pressed_ = false;
    ApplyLook();
}

void Selectable::OnPointerDown(const PointerEventData&) {
    if (!IsInteractable()) return;
    pressed_ = true;
    ApplyLook();
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
    ApplyLook();
}

void Selectable::ApplyLook() {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    // Disabled wins over pressed. Only the control's own flag counts, so a block by a canvas group
    // leaves the tint alone.
    g->tint = !interactable_ ? disabledColor : pressed_ ? pressedColor : normalColor;
}

bool Selectable::PointOnTrack(Vec2 screen, const GameObject& track, Vec2& at, Vec2& size) const {
    const Canvas* canvas = GetComponentInParent<Canvas>();
    if (!canvas) return false;
    Vec2 p;
    if (!canvas->ScreenToCanvas(screen, p)) return false;
    const Rect r = RectTransform::PlacementOf(track).rect;
    at = {p.x - r.x, p.y - r.y};
    size = {r.width, r.height};
    return true;
}

}  // namespace engine
