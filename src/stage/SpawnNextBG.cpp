#include "stage/SpawnNextBG.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace StageGenerator {

void SpawnNextBG::Register() {
    engine::ComponentRegistry::Register<SpawnNextBG>("SpawnNextBG")
        .Field("bgParent", &SpawnNextBG::bgParent)
        .Field("bgTemplates", &SpawnNextBG::bgTemplates);
}

void DestroyBG::Register() {
    engine::ComponentRegistry::Register<DestroyBG>("DestroyBG");
}

void SpawnNextBG::Awake() {
    // "next" is a child of the segment: beside this trigger, or below it.
    engine::Transform* next = transform().Find("next");
    if (!next && transform().parent()) next = transform().parent()->Find("next");
    if (!next) {
        engine::Log::Warning("SpawnNextBG: no \"next\" in the segment of " + gameObject().name());
        nextSpawnPos = transform().position();
        return;
    }
    nextSpawnPos = next->position();
}

void SpawnNextBG::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!other.CompareTag("Player") || nextBg) return;
    if (bgTemplates.empty() || !bgTemplates.front()) return;
    // After a restart the player passes this trigger again with the segment it appended gone,
    // while segments further on may still stand: one already where the next goes carries the
    // chain on, as a second copy over it would double every segment after it for good.
    if (engine::GameObject* standing = StandingAt(nextSpawnPos)) {
        nextBg = standing;
        return;
    }
    engine::GameObject& segment =
        engine::Instantiate(*bgTemplates.front(), nextSpawnPos, engine::Quat::identity());
    nextBg = &segment;
    segment.setName("background-" + std::to_string(pos));
    ++pos;
    if (bgParent) segment.transform().SetParent(&bgParent->transform(), true);
    // A template cannot name itself or the scene's parent: the new segment carries the chain
    // on with this one's.
    for (SpawnNextBG* next : segment.GetComponentsInChildren<SpawnNextBG>(true)) {
        if (!next->bgParent) next->bgParent = bgParent;
        if (next->bgTemplates.empty()) next->bgTemplates = bgTemplates;
    }
}

engine::GameObject* SpawnNextBG::StandingAt(engine::Vec3 at) const {
    if (!bgParent) return nullptr;
    for (engine::Transform* child : bgParent->transform().children()) {
        engine::GameObject& segment = child->gameObject();
        if (segment.isDestroying()) continue;
        const engine::Vec3 p = child->position();
        if (std::fabs(p.x - at.x) < kSamePlace && std::fabs(p.y - at.y) < kSamePlace)
            return &segment;
    }
    return nullptr;
}

void DestroyBG::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!other.CompareTag("Player")) return;
    engine::GameObject* segment = gameObject().parent();
    if (segment && segment->name() != "first_background") engine::Destroy(*segment);
}

}  // namespace StageGenerator
