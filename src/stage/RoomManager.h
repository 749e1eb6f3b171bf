#pragma once

#include "engine/physics/BoxCollider2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace StageGenerator {

/// The endless chain of rooms. Its own trigger collider is the trip wire: the player entering
/// it appends a room and moves it one room on. The children "UpperLimit", "BottomLimit",
/// "expand_tilefloor" and "expand_tileroof" follow the player each physics step. Rooms, and the
/// "Rooms" container, stand on this object's layer (which the cat's feet ignore). The object
/// must stand at the world origin: rooms are placed in world x, the wire's offsets locally.
class RoomManager : public engine::Component {
public:
    /// The player's object; set in the scene, never written by code.
    engine::Ref<engine::GameObject> player;
    /// Length of one room along x, in world units; handed to every new room.
    float roomSize = 50;
    /// Smallest random gap between two pieces of furniture, in world units.
    float minSpace = 0.3f;
    /// Largest random gap between two pieces of furniture, in world units.
    float maxSpace = 1;
    /// The main-menu container, which follows the player once the run has started.
    engine::Ref<engine::GameObject> mainMenuContainer;

    /// Registers Init for "PLAYER_STARTED" with the event bus.
    void SetupGameEvents();
    /// Finds the limits and strips, resets the trip wire, makes a fresh "Rooms" container and
    /// the first room of a chain.
    void Init();
    /// Appends a room. `usedSpace` is where the first room of a chain starts its furniture;
    /// later rooms ignore it and start with the overflow of the room before.
    void CreateNewRoom(float usedSpace);
    /// Forgets the newest room and destroys every room with their container. The rooms are
    /// switched off at once, so their pooled pieces are free again before a new room is built.
    void ClearRooms();
    /// ClearRooms, then Init: the chain starts again at x = 0 (the run controller's restart).
    void Reset();

    /// The newest room, or null (none yet, or after ClearRooms).
    engine::GameObject* lastRoomObject() const { return lastRoom.get(); }
    /// The container of the rooms, or null before Init.
    engine::GameObject* roomsObject() const { return rooms.get(); }
    /// True once Init has run.
    bool isInitiated() const { return initiated; }

    void Awake() override;
    void OnDestroy() override;
    /// The follow step: limits, strips and (during a run) the main-menu container.
    void FixedUpdate() override;
    /// The player entering the trip wire appends a room.
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    static void Register();

private:
    engine::Ref<engine::GameObject> lastRoom;
    engine::Ref<engine::GameObject> rooms;
    engine::Ref<engine::BoxCollider2D> upperLimit;
    engine::Ref<engine::BoxCollider2D> bottomLimit;
    engine::Ref<engine::SpriteRenderer> expandTitilefloor;
    engine::Ref<engine::SpriteRenderer> expandTitileroof;
    bool initiated = false;
    bool listening_ = false;
};

}  // namespace StageGenerator
