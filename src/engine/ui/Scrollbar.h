#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class RectTransform;

/// A scroll bar: a handle `size` long (a fraction of the track) standing at `value` (0 at the
/// bottom or left, 1 at the top or right) inside the handle's parent rectangle (the track).
/// Dragging the handle moves it with the pointer; a press on the track beside it jumps the
/// handle's centre there. A ScrollRect can drive one and be driven by it.
class Scrollbar : public Selectable {
public:
    static void Register();

    /// The handle; its anchors along the axis follow the value and the size.
    Ref<RectTransform> handleRect;
    /// Bottom to top when set, else left to right.
    bool vertical = true;
    /// Called with the new value each time it changes (from code or the pointer).
    UiEvent<float> onValueChanged;

    float value() const { return value_; }
    /// Clamps to 0..1; a change moves the handle and calls the listeners once.
    void setValue(float v);
    /// Same, without calling the listeners.
    void SetValueWithoutNotify(float v);
    /// The handle's length as a fraction of the track (0..1).
    float size() const { return size_; }
    void setSize(float s);

    void Awake() override;
    void OnEnable() override;

    bool HandlesDrag() const override { return true; }
    bool UsesDragThreshold() const override { return false; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    /// The pointer along the track, in canvas units from its start; false off the canvas.
    bool PointerAlong(Vec2 screen, float& along, float& trackLength) const;
    float value_ = 0;
    float size_ = 0.2f;
    float grabOffset_ = 0;
};

}  // namespace engine
