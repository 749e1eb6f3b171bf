#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
}

namespace StageGenerator {

/// The trigger of a background segment that appends the next one: the first time the player
/// passes it, a copy of the first template goes to where the segment's child "next" stood
/// when this was created, under `bgParent`, named "background-N" with N counting every segment
/// appended in the process (scene reloads included), from 0. The scene sets the parent and the
/// templates on its first segment; an appended one without its own takes them from the segment
/// that appended it. Where a segment of `bgParent` already stands at that place (the player
/// back at the start after a restart), that one is taken as the appended segment instead.
class SpawnNextBG : public engine::Component {
public:
    /// Where new segments go.
    engine::Ref<engine::GameObject> bgParent;
    /// Segment templates; the first is used.
    std::vector<engine::Ref<engine::GameObject>> bgTemplates;

    void Awake() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    /// The segment this one appended (null: none yet, or it is gone).
    engine::GameObject* appended() const { return nextBg.get(); }
    /// Segments appended in this process so far.
    static int appendedSoFar() { return pos; }
    static void Register();

private:
    static constexpr float kSamePlace = 0.01f;  // world units
    engine::GameObject* StandingAt(engine::Vec3 at) const;

    engine::Vec3 nextSpawnPos;
    static inline int pos = 0;
    engine::Ref<engine::GameObject> nextBg;
};

/// The trigger of a background segment that removes it once the player has passed: it
/// destroys its parent, unless that is "first_background".
class DestroyBG : public engine::Component {
public:
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    static void Register();
};

}  // namespace StageGenerator
