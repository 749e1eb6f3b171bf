/*
 * Lays an endless row of random obstacles from left to right and puts the spawn point on the
 * first. Each one is positioned from the last, which lastPlacedObstacle carries from chunk to
 * chunk. The player entering the trigger lays the next chunk, and laying it moves the trigger
 * ahead, which keeps the row going. Reset clears the row and runs init again.
 */
#include "stage/ObstacleManager.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/Drawable.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace StageGenerator {

namespace {
// A renderer on the object itself wins over one found among its children.
const engine::Drawable* RendererOf(const engine::GameObject& go) {
    if (auto* own = go.GetComponent<engine::Drawable>()) return own;
    return go.GetComponentInChildren<engine::Drawable>();
}

engine::Bounds BoundsOf(const engine::GameObject* go) {
    const engine::Drawable* r = go ? RendererOf(*go) : nullptr;
    return r ? r->bounds() : engine::Bounds{};
}
}  // namespace

void ObstacleManager::Register() {
    engine::ComponentRegistry::Register<ObstacleManager>("ObstacleManager")
        .Field("minDistance", &ObstacleManager::minDistance)
        .Field("maxDistance", &ObstacleManager::maxDistance);
}

void ObstacleManager::Awake() {
    init();
}

void ObstacleManager::init() {
    obstacleTemplates = engine::Resources::LoadAll("Prefabs/Obstacles2/floor");
    if (obstacleTemplates.empty()) {
        engine::Log::Error("ObstacleManager: no templates in Prefabs/Obstacles2/floor");
        return;
    }
    spawnPoint = engine::GameObject::Find("SpawnPoint");
    player = engine::GameObject::FindWithTag("Player");

    // The origin with default bounds marks the start of a row, so SpawnNext draws no gap for this
    // one.
    engine::GameObject* first = SpawnNext({0, 0, 0}, {});
    lastPlacedObstacle = first;
    if (spawnPoint && first) {
        // The player's centre goes half its height above the obstacle's top: an obstacle at y 0
        // and 2 high with a player 1 high gives 2.5. This fits obstacles whose origin is at their
        // base.
        const float h = BoundsOf(first).size().y;
        const auto* box = player ? player->GetComponent<engine::Collider2D>() : nullptr;
        const float p = box ? box->bounds().size().y : 0.0f;
        const engine::Vec3 at = first->transform().localPosition();
        spawnPoint->transform().setLocalPosition({at.x, at.y + h + p * 0.5f, at.z});
    }
    // After a Reset the trigger is still there and is used again; LayChunk moves it to the new
    // row.
    if (!GetComponent<engine::BoxCollider2D>()) {
        auto& wire = gameObject().AddComponent<engine::BoxCollider2D>();
        wire.setSize({1, colliderY});
        wire.setOffset({0, colliderY * 0.5f});
        wire.setIsTrigger(true);
    }
    LayChunk();
}

engine::GameObject* ObstacleManager::SpawnNext(engine::Vec3 previousPosition,
                                               engine::Bounds previousBounds) {
    if (obstacleTemplates.empty()) return nullptr;
    const int pick = engine::Random::Range(0, static_cast<int>(obstacleTemplates.size()));
    const engine::GameObject& tmpl = *obstacleTemplates[static_cast<size_t>(pick)];
    engine::GameObject& copy =
        engine::Instantiate(tmpl, tmpl.transform().position(), tmpl.transform().rotation());
    copy.transform().SetParent(&transform(), true);
    int gap = 0;
    if (!(previousPosition == engine::Vec3{0, 0, 0})) {
        // The upper bound is excluded, so the defaults 1 and 3 give a gap of 1 or 2.
        gap = engine::Random::Range(minDistance, maxDistance);
        engine::Log::Info("spacing: {}", gap);
    }
    // Positions are centres, so half of each width is added to the gap: previous at 10 and 4 wide,
    // gap 2, new one 6 wide gives 2 + 10 + 2 + 3 = 17.
    const float x = static_cast<float>(gap) + previousPosition.x + previousBounds.size().x * 0.5f +
                    BoundsOf(&tmpl).size().x * 0.5f;
    copy.transform().setLocalPosition({x, 0, 0});
    return &copy;
}

void ObstacleManager::LayChunk() {
    // Nearest whole number, a half to the even neighbour (2 for a chunk of 5).
    const int middle = static_cast<int>(std::nearbyint(chunkSize / 2));
    auto* wire = GetComponent<engine::BoxCollider2D>();
    for (int i = 0; static_cast<float>(i) < chunkSize; ++i) {
        engine::GameObject* last = lastPlacedObstacle.get();
        if (!last) return;
        engine::GameObject* next = SpawnNext(last->transform().localPosition(), BoundsOf(last));
        if (!next) return;
        lastPlacedObstacle = next;
        if (i == middle && wire)
            wire->setOffset({next->transform().localPosition().x, colliderY * 0.5f});
    }
}

void ObstacleManager::Reset() {
    // The spawn point stays because init looks it up by name and moves it onto the new first
    // obstacle.
    for (engine::Transform* child : transform().children())
        if (child->gameObject().name() != "SpawnPoint") engine::Destroy(child->gameObject());
    init();
}

void ObstacleManager::OnTriggerEnter2D(engine::Collider2D& other) {
    if (other.CompareTag("Player")) LayChunk();
}

}  // namespace StageGenerator
