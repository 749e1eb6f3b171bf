/*
 * Builds one room of the stage from pooled pieces: a row of background tiles, then furniture with
 * random gaps until the width is used up. The first room, the one with roomPosition 0, also sets
 * the spawn point and puts the player on it. CreateRoom runs these steps in a fixed order, since
 * the spawn point needs the furniture and the tests for the first room need roomPosition
 * unchanged. When the room is disabled its pieces are detached and switched off, so they outlast
 * it.
 */
#include "stage/RoomGenerator.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/pool/ObjectPool.h"
#include "engine/render/Drawable.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "flow/GameManager.h"
#include "stage/InitObjectPool.h"
#include "stage/RestarterRoom.h"
#include "stage/WallStyle.h"

namespace StageGenerator {

namespace {

// A missing renderer counts as width 0, which LoadBackground turns into no tiles.
float WidthOf(const engine::Drawable* renderer) {
    return renderer ? renderer->bounds().size().x : 0.0f;
}

}  // namespace

void RoomGenerator::Register() {
    engine::ComponentRegistry::Register<RoomGenerator>("RoomGenerator")
        .Field("roomPosition", &RoomGenerator::roomPosition)
        .Field("roomSize", &RoomGenerator::roomSize)
        .Field("minSpace", &RoomGenerator::minSpace)
        .Field("maxSpace", &RoomGenerator::maxSpace)
        .Field("usedSpace", &RoomGenerator::usedSpace);
}

void RoomGenerator::Start() {
    CreateRoom();
}

void RoomGenerator::CreateRoom() {
    // If the room was built by an earlier call, the one from Start does nothing.
    if (built_) return;
    built_ = true;
    if (engine::GameObject* pools = engine::GameObject::Find("ObjectPool"))
        initObjectPool = pools->GetComponent<InitObjectPool>();
    if (!initObjectPool) engine::Log::Error("RoomGenerator: no InitObjectPool on \"ObjectPool\"");
    const int layer = gameObject().layer();
    background = &engine::CreateGameObject("background");
    background->transform().SetParent(&transform(), true);
    background->setLayer(layer);
    foreground = &engine::CreateGameObject("foreground");
    foreground->transform().SetParent(&transform(), true);
    foreground->setLayer(layer);
    LoadBackground();
    LoadFurniture();
    SetSpawnPoint();
    // The furniture was laid out in world coordinates from x 0, and moving the room now carries it
    // along. This relies on the room standing at x 0 until here.
    transform().setPosition({roomPosition, 0, 0});
    // Advanced only after SetSpawnPoint, because a value of 0 is what marks the first room.
    roomPosition += roomSize;
    engine::Log::Info("UsedSpace: {}", usedSpace);
}

void RoomGenerator::LoadBackground() {
    if (!initObjectPool || initObjectPool->backgroundPools.empty()) return;
    engine::ObjectPool* pool = initObjectPool->backgroundPools.front().get();
    if (!pool) return;
    // This tile is taken only to be measured; it is switched off again before the row is laid.
    backgroundTile = pool->Take({0, 0, 0}, engine::Quat::identity());
    if (!backgroundTile) {
        engine::Log::Warning("RoomGenerator: no free background tile; the room has none");
        return;
    }
    // The width decides the number of tiles: a room of 48 with tiles of 10 gives 4.8, so 5 tiles,
    // while 45 gives 4.5, so 4. A width of 0 gives none and avoids the division.
    const float w = WidthOf(backgroundTile->GetComponentInChildren<engine::Drawable>());
    // Nearest whole number, a half to the even neighbour.
    const int n = w > 0 ? static_cast<int>(std::nearbyint(roomSize / w)) : 0;
    backgroundTile->SetActive(false);
    for (int i = 0; i < n; ++i) {
        backgroundTile = pool->Take({0, 0, 0}, engine::Quat::identity());
        if (!backgroundTile) {
            // Too many rooms stand at once: the rest of this room goes without tiles.
            engine::Log::Warning("RoomGenerator: background pool ran out after {} tiles", i);
            return;
        }
        backgroundTile->transform().SetParent(&background->transform(), true);
        backgroundTile->transform().setLocalPosition({w * static_cast<float>(i), 0, 1});
        // The room's walls: its set of paper, colours and decorations.
        if (auto* style = backgroundTile->GetComponent<WallStyle>()) style->Dress(gameObject());
    }
}

// Tries the chosen pool first, then the others in turn, wrapping at the end: with 4 pools and 2
// chosen the order is 2, 3, 0, 1. Returns null when all are empty, unless mustGet is set. The
// caller must have checked that initObjectPool is there and has furniture pools.
engine::GameObject* RoomGenerator::TakeFurniture(int chosen, bool mustGet) {
    auto& pools = initObjectPool->furniturePools;
    const int count = static_cast<int>(pools.size());
    for (int k = 0; k < count; ++k) {
        engine::ObjectPool* pool = pools[static_cast<size_t>((chosen + k) % count)].get();
        if (!pool) continue;
        if (engine::GameObject* piece = pool->Take({0, 0, 0}, engine::Quat::identity()))
            return piece;
    }
    if (!mustGet) return nullptr;
    // The spawn point needs a piece whatever stands elsewhere: the chosen pool makes one more.
    engine::ObjectPool* pool = pools[static_cast<size_t>(chosen)].get();
    if (!pool) return nullptr;
    // Growth is switched on for this single Take and then put back, so the pool keeps its fixed
    // size for later rooms.
    const bool grows = pool->allowGrowth;
    pool->allowGrowth = true;
    engine::GameObject* piece = pool->Take({0, 0, 0}, engine::Quat::identity());
    pool->allowGrowth = grows;
    return piece;
}

// Looks for a RestarterRoom, the deadly surface, anywhere in the template. Reading the template
// avoids taking a copy out of the pool, and a pool without one is refused.
bool RoomGenerator::IsSafeToStandOn(int pool) const {
    const engine::ObjectPool* p = initObjectPool->furniturePools[static_cast<size_t>(pool)].get();
    const engine::GameObject* tmpl = p ? p->templateObject() : nullptr;
    return tmpl && tmpl->GetComponentsInChildren<RestarterRoom>(true).empty();
}

// Walks the pools from the drawn one, wrapping round, to the first without a deadly surface. If
// none qualifies the drawn pool is returned after all, so the room still gets a piece.
int RoomGenerator::FirstPiecePool(int drawn) const {
    const int count = static_cast<int>(initObjectPool->furniturePools.size());
    for (int tries = 0; tries < count; ++tries) {
        const int pool = (drawn + tries) % count;
        if (IsSafeToStandOn(pool)) return pool;
    }
    return drawn;
}

void RoomGenerator::LoadFurniture() {
    if (usedSpace >= roomSize) return;
    if (!initObjectPool || initObjectPool->furniturePools.empty()) {
        // Setting usedSpace to the full width marks the room as filled, as when the pools run dry
        // below.
        usedSpace = roomSize;
        return;
    }
    const int count = static_cast<int>(initObjectPool->furniturePools.size());
    bool first = true;
    do {
        int chosen = engine::Random::Range(0, count);
        // Only the very first piece of the first room is picked with care and must exist, because
        // the player will stand on it.
        if (first && roomPosition == 0) chosen = FirstPiecePool(chosen);
        engine::GameObject* piece = TakeFurniture(chosen, first && roomPosition == 0);
        if (!piece) {
            // Every pool is empty: the rest of the room stays bare.
            engine::Log::Warning("RoomGenerator: no free furniture at {}", usedSpace);
            usedSpace = roomSize;
            break;
        }
        first = false;
        const float w = WidthOf(piece->GetComponent<engine::Drawable>());
        piece->transform().SetParent(&foreground->transform(), true);
        // usedSpace is the left edge of the next piece and the position is its centre: at 4, a
        // piece 3 wide goes to 5.5, and with a gap of 2 the next begins at 9. Only the start is
        // tested against roomSize, so the last piece may reach past the end of the room.
        piece->transform().setPosition({usedSpace + w * 0.5f, 0, 0});
        usedSpace += w + engine::Random::Range(minSpace, maxSpace);
    } while (usedSpace < roomSize);
}

void RoomGenerator::SetSpawnPoint() {
    if (roomPosition != 0) return;
    engine::GameObject* managerObject = engine::GameObject::Find("GameManagerFull");
    Brambury::GameManager* gameManager =
        managerObject ? managerObject->GetComponent<Brambury::GameManager>() : nullptr;
    engine::GameObject* spawnPoint = engine::GameObject::Find("SpawnPoint");
    engine::GameObject* player = engine::GameObject::FindWithTag("Player");
    if (!foreground || foreground->transform().childCount() == 0) {
        engine::Log::Error("RoomGenerator: the first room has no furniture for the spawn point");
        return;
    }
    // Child 0 is the first piece laid, since LoadFurniture adds them from left to right.
    engine::GameObject& first = foreground->transform().GetChild(0)->gameObject();
    // Movable things directly under the first piece are removed to leave room for the player.
    for (engine::Transform* child : first.transform().children()) {
        engine::GameObject& go = child->gameObject();
        if (go.CompareTag("movable") || go.CompareTag("movable_permanent")) engine::Destroy(go);
    }
    if (!spawnPoint) {
        engine::Log::Error("RoomGenerator: no \"SpawnPoint\"");
        return;
    }
    const engine::Drawable* renderer = first.GetComponent<engine::Drawable>();
    const float pieceHeight = renderer ? renderer->bounds().size().y : 0.0f;
    const engine::BoxCollider2D* body =
        player ? player->GetComponent<engine::BoxCollider2D>() : nullptr;
    const float playerHeight = body ? body->bounds().size().y : 0.0f;
    // The piece stands at y 0, so its height is taken as its top: 3 high with a player 2 high
    // gives y 4.
    const engine::Vec3 at{first.transform().position().x, pieceHeight + playerHeight * 0.5f, 0};
    spawnPoint->transform().setPosition(at);
    engine::Log::Info("SpawnPoint: ({}, {}, {})", at.x, at.y, at.z);
    if (!player) {
        engine::Log::Error("RoomGenerator: no object tagged \"Player\"");
        return;
    }
    player->transform().setPosition(at);
    // The cat waits out of physics until it stands here: before, it could fall onto the deadly
    // floor while the player data was still loading.
    if (auto* body = player->GetComponent<engine::Rigidbody2D>()) {
        // Any leftover speed is cleared before physics takes over, so the cat starts at rest.
        body->setVelocity({0, 0});
        body->setSimulated(true);
    }
    if (gameManager) {
        // Comes after the player has been moved, because the manager is given its new x as the
        // starting position.
        gameManager->SetInitialPlayerPosition(player->transform().position().x);
        gameManager->initMaxDistanceMarker();
    }
}

// The pieces belong to the pools, so they leave the room here instead of being destroyed with it.
// Those already back in their pool are skipped.
void RoomGenerator::OnDisable() {
    for (engine::PooledObject* pooled :
         gameObject().GetComponentsInChildren<engine::PooledObject>(true)) {
        if (pooled->inPool()) continue;
        engine::GameObject& go = pooled->gameObject();
        go.transform().SetParent(nullptr, true);
        go.SetActive(false);
    }
}

void RoomGenerator::OnTriggerEnter2D(engine::Collider2D& other) {
    if (other.gameObject().name() != "GarbageCollector") return;
    engine::Log::Info("Destroy room");
    // Only an object named exactly "Room" is destroyed; one with another name is logged and stays.
    if (gameObject().name() == "Room") engine::Destroy(gameObject());
}

}  // namespace StageGenerator
