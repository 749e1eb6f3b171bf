/*
 * Turns the trigger's enter and exit events into one flag; nothing is polled, so it changes only
 * when an event arrives.
 */
#include "player/GroundDetector.h"

#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

void GroundDetector::Register() {
    engine::ComponentRegistry::Register<GroundDetector>("GroundDetector")
        .Field("falling", &GroundDetector::falling);
}

void GroundDetector::OnTriggerEnter2D(engine::Collider2D&) {
    falling = false;
}

void GroundDetector::OnTriggerExit2D(engine::Collider2D&) {
    falling = true;
}

}  // namespace Brambury
