#include "stage/RoomManager.h"

#include "engine/scene/ComponentRegistry.h"

namespace StageGenerator {

void RoomManager::Register() {
    engine::ComponentRegistry::Register<RoomManager>("RoomManager");
}

void RoomManager::Reset() {}

}  // namespace StageGenerator
