/*
 * Awake records the body's local pose, OnEnable restores it, and the trigger lets the body go.
 * Without a body in the hierarchy all three do nothing.
 */
#include "effects/PictureFall.h"

#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Brambury {

void PictureFall::Register() {
    engine::ComponentRegistry::Register<PictureFall>("PictureFall");
}

void PictureFall::Awake() {
    // `true` includes inactive children in the search.
    body = GetComponentInChildren<engine::Rigidbody2D>(true);
    if (!body) return;
    hungAt = body->transform().localPosition();
    hungRotation = body->transform().localRotation();
}

void PictureFall::OnEnable() {
    if (!body) return;
    body->setSimulated(false);
    // Both speeds are cleared so that the next fall starts from rest and not with the motion of
    // the last one.
    body->setVelocity({0, 0});
    body->setAngularVelocity(0);
    body->transform().setLocalPosition(hungAt);
    body->transform().setLocalRotation(hungRotation);
}

void PictureFall::OnTriggerEnter2D(engine::Collider2D&) {
    if (body) body->setSimulated(true);
}

}  // namespace Brambury
