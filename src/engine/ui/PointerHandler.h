#pragma once

#include "engine/core/Math.h"

namespace engine {

/// What the event system tells a handler about the primary pointer. Positions are screen
/// pixels, y up (as Input::mousePosition).
struct PointerEventData {
    Vec2 position;
    /// Movement since the last event of this press.
    Vec2 delta;
    /// Where the press began.
    Vec2 pressPosition;
};

/// Implemented by interface components that react to the pointer. The event system looks for
/// handlers from the topmost raycast target under the pointer up through its ancestors: the
/// first enabled handler that takes presses gets the press (down, up, and click when the
/// release is over it too); the first that takes drags gets the drag. When the drag goes to
/// another handler than the press (a button inside a scroll view), the press is let go
/// without a click.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    /// Takes down, up and click.
    virtual bool HandlesPress() const { return false; }
    /// Takes begin-drag, drag and end-drag.
    virtual bool HandlesDrag() const { return false; }
    /// A drag begins once the pointer moved the event system's threshold from the press;
    /// false begins it at once (sliders).
    virtual bool UsesDragThreshold() const { return true; }

    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}
};

}  // namespace engine
