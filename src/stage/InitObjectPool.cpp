/*
 * Builds object pools from the templates in two resource folders as soon as the component awakes.
 * Init fills both lists through AddToPool, which puts each pool on a child object of its own.
 */
#include "stage/InitObjectPool.h"

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace StageGenerator {

void InitObjectPool::Register() {
    engine::ComponentRegistry::Register<InitObjectPool>("InitObjectPool");
}

void InitObjectPool::Awake() {
    Init();
}

void InitObjectPool::Init() {
    // One filled list is enough to count as done; if both came out empty, another call loads
    // again.
    if (!furniturePools.empty() || !backgroundPools.empty()) return;
    furniturePools = AddToPool("Prefabs/Obstacles2/floor/furniture", FURNITURE_POOL_SIZE, false);
    backgroundPools =
        AddToPool("Prefabs/background/gen/background_gen", BACKGROUND_POOL_SIZE, false);
}

std::vector<engine::Ref<engine::ObjectPool>> InitObjectPool::AddToPool(
    const std::string& resourcePath, int poolSize, bool autoResize) {
    std::vector<engine::Ref<engine::ObjectPool>> pools;
    const auto templates = engine::Resources::LoadAll(resourcePath);
    if (templates.empty()) engine::Log::Warning("No templates in " + resourcePath);
    for (const engine::GameObject* t : templates) {
        engine::GameObject& holder = engine::CreateGameObject(t->name(), &transform());
        auto& pool = holder.AddComponent<engine::ObjectPool>();
        // Set ahead of Init, so the growth rule is in place before the copies are requested.
        pool.allowGrowth = autoResize;
        pool.Init(*t, poolSize);
        pools.emplace_back(&pool);
    }
    return pools;
}

}  // namespace StageGenerator
