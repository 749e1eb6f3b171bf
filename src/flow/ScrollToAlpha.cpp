/*
 * Copies a slider's value into the alpha of a sprite or UI graphic on the same object, every
 * frame. Start picks the target once.
 */
#include "flow/ScrollToAlpha.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"

namespace Brambury {

void ScrollToAlpha::Register() {
    engine::ComponentRegistry::Register<ScrollToAlpha>("ScrollToAlpha")
        .RequiredField("scrollbar", &ScrollToAlpha::scrollbar)
        .Field("inverse", &ScrollToAlpha::inverse);
}

void ScrollToAlpha::Start() {
    renderer = GetComponent<engine::SpriteRenderer>();
    // A sprite renderer takes precedence; the graphic is looked up only without one.
    if (!renderer) graphic = GetComponent<engine::Graphic>();
}

void ScrollToAlpha::Update() {
    if (!scrollbar) return;
    const float v = scrollbar->value();
    // Inverted, 0.25 gives 0.75. Nothing is clamped, so the slider should run from 0 to 1.
    const float alpha = inverse ? 1 - v : v;
    // Red, green and blue stay.
    if (renderer) {
        renderer->color.a = alpha;
    } else if (graphic) {
        graphic->color.a = alpha;
    }
}

}  // namespace Brambury
