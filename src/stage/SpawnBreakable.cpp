/*
 * Puts random breakables on a piece of furniture and clears them off again. The template list is
 * static, so the first instance to wake loads it for all of them. Enabling runs Spawn, which adds
 * at most one child, and OnDisable removes it so that a reused piece does not collect leftovers.
 */
#include "stage/SpawnBreakable.h"

#include "engine/core/Random.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace StageGenerator {

void SpawnBreakable::Register() {
    engine::ComponentRegistry::Register<SpawnBreakable>("SpawnBreakable")
        .Field("spawnProbability", &SpawnBreakable::spawnProbability);
}

void SpawnBreakable::Awake() {
    if (loaded_) return;
    loaded_ = true;
    breakableObjects = engine::Resources::LoadAll("Prefabs/Obstacles2/breakable");
}

void SpawnBreakable::OnEnable() {
    Spawn();
}

void SpawnBreakable::Spawn() {
    if (static_cast<float>(engine::Random::Range(0, 100)) > spawnProbability) return;
    if (breakableObjects.empty()) return;
    const int index = engine::Random::Range(0, static_cast<int>(breakableObjects.size()));
    const engine::GameObject& pick = *breakableObjects[static_cast<size_t>(index)];
    const auto* pickRenderer = pick.GetComponentInChildren<engine::SpriteRenderer>(true);
    const auto* collider = GetComponent<engine::BoxCollider2D>();
    const auto* renderer = GetComponentInChildren<engine::SpriteRenderer>(true);
    if (!collider || !renderer) return;
    const float bw = pickRenderer ? pickRenderer->drawSize().x : 0.0f;
    const float cw = collider->size().x;
    const float h = renderer->drawSize().y;
    // Keeps half the breakable's width free at both ends: for cw = 4 and bw = 1, x runs from 0.5
    // to 3.5, which the shift by cw / 2 below turns into -1.5 to 1.5.
    const float x = engine::Random::Range(bw * 0.5f, cw - bw * 0.5f);
    engine::GameObject& copy =
        engine::Instantiate(pick, {0, 0, 0}, engine::Quat::identity(), &transform());
    copy.transform().setLocalPosition({x - cw * 0.5f, h, 0});
}

void SpawnBreakable::OnDisable() {
    // Only direct children with these tags go; the piece's other children stay for its next use.
    for (engine::Transform* child : transform().children()) {
        engine::GameObject& go = child->gameObject();
        if (go.CompareTag("movable") || go.CompareTag("movable_permanent")) engine::Destroy(go);
    }
}

}  // namespace StageGenerator
