/*
 * Turns the launch controller's current force into one number from 0 to 1 and drives the size,
 * width and colour of the marker and the band from it. Nothing is kept between frames: LateUpdate
 * reads the controller afresh, hides both visuals when there is no pull to show, and otherwise
 * places them at the controller's arrow.
 */
#include "player/AimMarker.h"

#include <algorithm>

#include "engine/render/LineRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "player/PlayerControllerPerspective.h"

namespace Brambury {

namespace {
// Does not clamp `t`; the callers pass strength(), which is already within 0 to 1.
engine::Color Mix(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
}  // namespace

void AimMarker::Register() {
    engine::ComponentRegistry::Register<AimMarker>("AimMarker")
        .RequiredField("controller", &AimMarker::controller)
        .Field("marker", &AimMarker::marker)
        .Field("band", &AimMarker::band)
        .Field("minWidth", &AimMarker::minWidth)
        .Field("maxWidth", &AimMarker::maxWidth)
        .Field("minScale", &AimMarker::minScale)
        .Field("maxScale", &AimMarker::maxScale)
        .Field("weakColor", &AimMarker::weakColor)
        .Field("strongColor", &AimMarker::strongColor);
}

float AimMarker::strength() const {
    if (!controller) return 0;
    return std::clamp(controller->force.magnitude() / PlayerControllerPerspective::MAX_MAGNITUDE,
                      0.0f, 1.0f);
}

// Either visual may be unset and is then skipped. SetActive is called only on a change, as this
// runs every frame.
void AimMarker::Show(bool shown) {
    if (marker && marker->activeSelf() != shown) marker->SetActive(shown);
    if (band && band->gameObject().activeSelf() != shown) band->gameObject().SetActive(shown);
}

void AimMarker::LateUpdate() {
    engine::GameObject* arrow = controller ? controller->arrow.get() : nullptr;
    if (!arrow || !arrow->activeInHierarchy() || !controller->prepared || !controller->player) {
        Show(false);
        return;
    }
    Show(true);
    const float s = strength();
    const engine::Transform& pull = arrow->transform();
    if (marker) {
        // With the default scales, a half-strength pull gives 0.7 + 0.5 * 0.5 = 0.95.
        const float scale = minScale + (maxScale - minScale) * s;
        // Upright: the band already shows the direction.
        marker->transform().setPosition(pull.position());
        marker->transform().setLocalScale({scale, scale, 1});
        if (auto* sprite = marker->GetComponent<engine::SpriteRenderer>())
            sprite->color = Mix({1, 1, 1, 0.6f}, {1, 1, 1, 1}, s);
    }
    if (band) {
        const engine::Vec3 cat = controller->player->transform().position();
        // The cat's end takes the arrow's z, so the band lies flat at one depth even if the cat
        // stands at another.
        band->SetPositions({{cat.x, cat.y, pull.position().z}, pull.position()});
        band->startWidth = band->endWidth = minWidth + (maxWidth - minWidth) * s;
        band->startColor = band->endColor = Mix(weakColor, strongColor, s);
    }
}

}  // namespace Brambury
