/*
 * Start and Update share Begin, which makes the single tween as soon as a target is there. From
 * then on Update compares positions each frame and restarts the tween only on a change.
 */
#include "effects/Follow.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void Follow::Register() {
    engine::ComponentRegistry::Register<Follow>("Follow")
        .Field("target", &Follow::target)
        .Field("delay", &Follow::delay);
}

void Follow::Start() {
    Begin();
}

void Follow::Begin() {
    if (!target) return;
    started_ = true;
    targetLastPos = target->transform().position();
    // Auto-kill is off because Update restarts this same tween, even after it has finished.
    tween = engine::Tweens::Move(transform(), targetLastPos, delay).SetAutoKill(false);
}

void Follow::Update() {
    if (!target) return;
    if (!started_) {
        Begin();
        // Begin has just aimed at the current position, so nothing is left to do this frame.
        return;
    }
    const engine::Vec3 now = target->transform().position();
    if (now == targetLastPos) return;
    tween.ChangeEndValue(now).Restart();
    targetLastPos = now;
}

void Follow::OnDestroy() {
    tween.Kill();
}

}  // namespace Brambury
