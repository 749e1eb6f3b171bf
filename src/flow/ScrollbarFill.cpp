/*
 * Ties the fill's right anchor to the handle's in every Update, scaled by the starting anchor that
 * Awake saves before Update overwrites it.
 */
#include "flow/ScrollbarFill.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"

namespace Brambury {

void ScrollbarFill::Register() {
    engine::ComponentRegistry::Register<ScrollbarFill>("ScrollbarFill")
        .RequiredField("handle", &ScrollbarFill::handle)
        .RequiredField("fill", &ScrollbarFill::fill);
}

void ScrollbarFill::Awake() {
    if (fill) initalSize = fill->anchorMax;
}

void ScrollbarFill::Update() {
    if (!handle || !fill) return;
    // A starting x of 1 with the handle at 0.5 gives 0.48.
    fill->anchorMax = {initalSize.x * handle->anchorMax.x - 0.02f, initalSize.y};
}

}  // namespace Brambury
