/*
 * Each leg starts the next through its completion callback, so one call from Awake keeps the cloud
 * moving until OnDestroy kills the tween.
 */
#include "effects/CloudMove.h"

#include "engine/core/SeededStream.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Brambury {

namespace {
// One stream serves all clouds, so they take their durations from it in turn.
engine::SeededStream& Durations() {
    static engine::SeededStream stream(0xC10D5u);
    return stream;
}
}  // namespace

void CloudMove::Register() {
    engine::ComponentRegistry::Register<CloudMove>("CloudMove")
        .Field("maxMovement", &CloudMove::maxMovement);
}

void CloudMove::Awake() {
    // Leg flips the sign before it moves: at x = 1 with maxMovement 4 this stores 4, and the first
    // leg heads for −4.
    targetPos = transform().position().x > 0 ? maxMovement : -maxMovement;
    Leg();
}

// The forward and the backward leg are the same move with the end mirrored.
void CloudMove::Leg() {
    targetPos = -targetPos;
    const int seconds = Durations().get().Range(MIN, MAX);
    tween_ = engine::Tweens::LocalMoveX(transform(), targetPos, static_cast<float>(seconds))
                 .OnComplete(*this, [this] { Leg(); });
}

void CloudMove::OnDestroy() {
    // The callback holds `this`, so the tween must not outlive the component.
    tween_.Kill();
}

}  // namespace Brambury
