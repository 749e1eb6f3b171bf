/*
 * Awake sets the scale once, and an object without a Rigidbody2D is left as it is.
 */
#include "effects/FloatScirpt.h"

#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void FloatScirpt::Register() {
    engine::ComponentRegistry::Register<FloatScirpt>("FloatScirpt");
}

void FloatScirpt::Awake() {
    if (auto* body = GetComponent<engine::Rigidbody2D>()) body->setGravityScale(kGravityScale);
}

}  // namespace Brambury
