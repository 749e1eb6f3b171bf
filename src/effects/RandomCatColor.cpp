#include "effects/RandomCatColor.h"

#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

void RandomCatColor::Register() {
    engine::ComponentRegistry::Register<RandomCatColor>("RandomCatColor");
}

}  // namespace Brambury
