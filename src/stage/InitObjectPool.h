#pragma once

#include <string>
#include <vector>

#include "engine/pool/ObjectPool.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace StageGenerator {

/// The pools of furniture and background tiles, on the scene object "ObjectPool". Every copy
/// is made when the object is created, so building rooms during play makes nothing new.
class InitObjectPool : public engine::Component {
public:
    /// Copies per furniture template (the pools do not grow).
    static constexpr int FURNITURE_POOL_SIZE = 10;
    /// Copies of the background tile: four standing rooms of five tiles each. Three rooms stand
    /// at once behind the trailing collector, and one more while a room is being replaced.
    static constexpr int BACKGROUND_POOL_SIZE = 20;

    /// One pool per furniture template, in the order the resource folder yields them.
    std::vector<engine::Ref<engine::ObjectPool>> furniturePools;
    /// One pool per background-tile template; rooms use only the first.
    std::vector<engine::Ref<engine::ObjectPool>> backgroundPools;

    /// Fills both lists from the resource folders. Runs when the component is created; calling
    /// it again adds no pools.
    void Init();
    /// Makes one pool of `poolSize` copies per template directly in `resourcePath`, each a
    /// child object named after its template, and returns them in load order. `autoResize`
    /// lets a pool grow when it runs out.
    std::vector<engine::Ref<engine::ObjectPool>> AddToPool(const std::string& resourcePath,
                                                           int poolSize, bool autoResize);

    void Awake() override;
    static void Register();
};

}  // namespace StageGenerator
