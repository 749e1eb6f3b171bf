#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class RectTransform;

/// A horizontal slider, left to right. The fill rectangle spans from its parent's left edge
/// to the value (its anchorMax.x follows the value); the handle stands at the value (both its
/// anchors' x follow it). A press anywhere on the slider jumps to that place, and dragging
/// moves the value along (measured across the handle's parent, else the fill's, else the
/// slider's own rectangle).
class Slider : public Selectable {
public:
    static void Register();

    /// The bar that grows with the value; may be null.
    Ref<RectTransform> fillRect;
    /// The knob that stands at the value; may be null.
    Ref<RectTransform> handleRect;
    /// The value's range (0 to 1 unless set); set both before the value.
    float minValue = 0;
    float maxValue = 1;
    /// Called with the new value each time it changes (from code or the pointer).
    UiEvent<float> onValueChanged;

    float value() const { return value_; }
    /// Clamps to minValue..maxValue; when that changes the value, updates the fill and
    /// handle and calls the listeners once. Setting the same value again calls nobody.
    void setValue(float v);
    /// Same, without calling the listeners.
    void SetValueWithoutNotify(float v);
    /// The value as 0..1 between minValue and maxValue.
    float normalizedValue() const;
    void setNormalizedValue(float n);

    void Awake() override;
    void OnEnable() override;

    bool HandlesDrag() const override { return true; }
    bool UsesDragThreshold() const override { return false; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void SetFromPointer(Vec2 screen);
    float value_ = 0;
};

}  // namespace engine
