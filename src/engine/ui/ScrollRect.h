#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class RectTransform;
class Scrollbar;

/// A scroll view: dragging moves `content` inside `viewport` (by default this object's own
/// rectangle), which cuts what is drawn and hit to its rectangle. The content stays within
/// the viewport's edges (no elastic overshoot, no inertia). Normalised positions run from 0
/// (bottom, or left) to 1 (top, or right); content no taller than the viewport is at 1.
class ScrollRect : public Component, public PointerHandler {
public:
    static void Register();

    /// What moves: usually a child of the viewport, anchored at its top.
    Ref<RectTransform> content;
    /// The visible window; null uses this object's RectTransform.
    Ref<RectTransform> viewport;
    /// The axes dragging moves the content along.
    bool vertical = true;
    bool horizontal = false;
    /// A scroll bar that shows and sets the vertical position (its size follows the part of
    /// the content in view); may be null. Set from code with SetVerticalScrollbar.
    Ref<Scrollbar> verticalScrollbar;
    /// Called with the new normalised position (x, y) each time it changes.
    UiEvent<Vec2> onValueChanged;

    /// The viewport in use (the set one, or this object's RectTransform); may be null.
    RectTransform* viewportRect() const;
    Vec2 normalizedPosition() const;
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    /// Moves the content to a normalised position (clamped to 0..1); listeners hear of a
    /// change.
    void setVerticalNormalizedPosition(float v);
    /// Moves the content by a canvas-unit offset, kept within the edges; listeners hear of a
    /// change.
    void ScrollBy(Vec2 canvasDelta);

    bool HandlesDrag() const override { return true; }
    void OnDrag(const PointerEventData& e) override;

    /// Drives `bar` (null for none) instead of the current scroll bar, and listens to it.
    void SetVerticalScrollbar(Scrollbar* bar);

    void Awake() override;
    /// Keeps the scroll bar in step with content that changed size.
    void LateUpdate() override { SyncScrollbar(); }

private:
    void SyncScrollbar();
    void SetNormalized(int axis, float v);
    void Clamp();
    void NotifyIfMoved(Vec2 before);
};

}  // namespace engine
