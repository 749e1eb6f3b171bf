#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class Graphic;

/// Base of the elements the pointer operates (Button, Toggle, Slider): the interactable flag
/// and the normal, pressed and disabled looks, which tint the target graphic (by default the
/// graphic on the same object).
class Selectable : public Component, public PointerHandler {
public:
    /// The graphic the looks tint; found on the object at create time when unset.
    Ref<Graphic> targetGraphic;
    /// The tints of the three looks (multiplied into the target graphic's colour).
    Color normalColor = Color::white();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    /// A non-interactable element ignores the pointer (and still blocks what is under it).
    bool interactable() const { return interactable_; }
    void setInteractable(bool on);
    /// Interactable, enabled, on an active object and allowed by the canvas groups above.
    bool IsInteractable() const;
    /// True between a press on it and the release.
    bool isPressed() const { return pressed_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    bool HandlesPress() const override { return true; }
    void OnPointerDown(const PointerEventData&) override;
    void OnPointerUp(const PointerEventData&) override;

protected:
    /// Registers the fields every selectable shares (call from a subclass's Register).
    template <class Registration>
    static void RegisterSelectableFields(Registration& r) {
        r.Field("interactable", &Selectable::interactable_)
            .Field("targetGraphic", &Selectable::targetGraphic)
            .Field("normalColor", &Selectable::normalColor)
            .Field("pressedColor", &Selectable::pressedColor)
            .Field("disabledColor", &Selectable::disabledColor);
    }
    /// Tints the target graphic for the current state.
    void ApplyLook();
    /// Where a screen point falls on the rect of `track` (a slider's or scrollbar's track), in
    /// canvas units from its lower-left corner, and that rect's size; false when this control
    /// has no canvas above it or the point is off the canvas.
    bool PointOnTrack(Vec2 screen, const GameObject& track, Vec2& at, Vec2& size) const;

private:
    bool interactable_ = true;
    bool pressed_ = false;
};

}  // namespace engine
