#include "online/RankingController.h"

#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

void RankingController::Register() {
    engine::ComponentRegistry::Register<RankingController>("RankingController");
}

}  // namespace Brambury
