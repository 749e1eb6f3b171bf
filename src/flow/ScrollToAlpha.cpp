#include "flow/ScrollToAlpha.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Slider.h"

namespace Brambury {

void ScrollToAlpha::Register() {
    engine::ComponentRegistry::Register<ScrollToAlpha>("ScrollToAlpha")
        .RequiredField("scrollbar", &ScrollToAlpha::scrollbar)
        .Field("inverse", &ScrollToAlpha::inverse);
}

void ScrollToAlpha::Start() {
    renderer = GetComponent<engine::SpriteRenderer>();
}

void ScrollToAlpha::Update() {
    if (!renderer || !scrollbar) return;
    const float v = scrollbar->value();
    renderer->color.a = inverse ? 1 - v : v;
}

}  // namespace Brambury
