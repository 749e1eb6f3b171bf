#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "stage/InitObjectPool.h"

namespace engine {
class GameObject;
class ObjectPool;
}  // namespace engine

namespace StageGenerator {

/// Builds one room of the chain before its first frame: background tiles edge to edge over the
/// room's length, then furniture left to right with random gaps (the last piece may run past
/// the end), and in the first room of a chain the spawn point on the first piece. Tiles and
/// furniture come from the "ObjectPool" pools and go back when the room is disabled.
class RoomGenerator : public engine::Component {
public:
    /// World x of the room's left edge; once built, the x where the next room begins.
    float roomPosition = 0;
    /// Room length along x, in world units.
    float roomSize = 50;
    /// Smallest gap after a piece of furniture, in world units.
    float minSpace = 0.3f;
    /// Largest gap after a piece of furniture, in world units.
    float maxSpace = 1;
    /// Length taken from the room's left edge: on entry where the first piece starts; once
    /// built where the next piece would start (at least `roomSize`).
    float usedSpace = 0;

    /// Makes the "background" and "foreground" children, fills them, places the spawn point
    /// (first room only), moves the room to `roomPosition` and advances it. Runs once, before
    /// the first frame (or earlier, when the manager appends a room after it in the same
    /// frame); later calls do nothing.
    void CreateRoom();
    /// Lays the background tiles over the room's length (fewer when the pool runs short).
    void LoadBackground();
    /// Places furniture from `usedSpace` until `roomSize` is used up.
    void LoadFurniture();
    /// The pool's template carries no deadly surface.
    bool IsSafeToStandOn(int pool) const;
    /// The pool the first piece of a chain comes from when `drawn` was drawn: the cat waits on it
    /// for its first launch, so the first pool from `drawn` on (wrapping) that is safe to stand
    /// on; `drawn` when none is. Needs the pools (CreateRoom finds them).
    int FirstPiecePool(int drawn) const;
    /// In the first room of a chain (`roomPosition` 0): the spawn point and the player go on top
    /// of the first piece, and the run controller learns the start.
    void SetSpawnPoint();

    /// True once CreateRoom has run.
    bool built() const { return built_; }
    /// The containers made by CreateRoom (null before).
    engine::GameObject* backgroundObject() const { return background.get(); }
    engine::GameObject* foregroundObject() const { return foreground.get(); }

    void Start() override;
    /// Hands every pooled piece back before the room's own objects go.
    void OnDisable() override;
    /// The trailing "GarbageCollector" reaching the end strip destroys the room.
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    static void Register();

private:
    /// A free piece of the chosen pool, else of the next pool that has one; null when none has.
    engine::GameObject* TakeFurniture(int chosen, bool mustGet);

    engine::Ref<engine::GameObject> background;
    engine::Ref<engine::GameObject> foreground;
    static inline engine::Ref<engine::GameObject> backgroundTile;
    engine::Ref<InitObjectPool> initObjectPool;
    bool built_ = false;
};

}  // namespace StageGenerator
