#include "engine/EngineComponents.h"

#include "engine/pool/ObjectPool.h"

namespace engine {

// One list of the engine's component types; each module registers its own.
void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    ObjectPool::Register();
}

}  // namespace engine
