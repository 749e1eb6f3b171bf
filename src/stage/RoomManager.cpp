/*
 * Keeps a chain of rooms going as the player advances. The start event runs Init, which makes a
 * container and a first room; after that, the player entering this object's trigger runs
 * CreateNewRoom, which also shifts the trigger forward for the next entry. A new room takes its
 * position and leftover furniture length from lastRoom, so that link has to be cleared before a
 * chain can start over. Separately, FixedUpdate keeps the limits and strips level with the player.
 */
#include "stage/RoomManager.h"

#include "engine/core/Log.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "stage/RoomGenerator.h"

namespace StageGenerator {

namespace {

// Logs only a missing child; a child without a T gives null with no message, so callers have to
// check the result.
template <class T>
T* ChildComponent(engine::Transform& parent, const char* name) {
    engine::Transform* child = parent.Find(name);
    if (!child) {
        engine::Log::Error(std::string("RoomManager: no child ") + name);
        return nullptr;
    }
    return child->gameObject().GetComponent<T>();
}

}  // namespace

void RoomManager::Register() {
    engine::ComponentRegistry::Register<RoomManager>("RoomManager")
        .RequiredField("player", &RoomManager::player)
        .Field("roomSize", &RoomManager::roomSize)
        .Field("minSpace", &RoomManager::minSpace)
        .Field("maxSpace", &RoomManager::maxSpace)
        .Field("mainMenuContainer", &RoomManager::mainMenuContainer);
}

void RoomManager::Awake() {
    SetupGameEvents();
}

void RoomManager::OnDestroy() {
    // Unregisters only if SetupGameEvents has run, with the same event, object and method it
    // registered.
    if (listening_)
        Brambury::EventManager::StopListening(Brambury::GameManager::GameEvents::PLAYER_STARTED,
                                              this, &RoomManager::Init);
}

void RoomManager::SetupGameEvents() {
    Brambury::EventManager::StartListening(Brambury::GameManager::GameEvents::PLAYER_STARTED, this,
                                           &RoomManager::Init);
    listening_ = true;
}

void RoomManager::Init() {
    upperLimit = ChildComponent<engine::BoxCollider2D>(transform(), "UpperLimit");
    bottomLimit = ChildComponent<engine::BoxCollider2D>(transform(), "BottomLimit");
    expandTitilefloor = ChildComponent<engine::SpriteRenderer>(transform(), "expand_tilefloor");
    expandTitileroof = ChildComponent<engine::SpriteRenderer>(transform(), "expand_tileroof");
    // CreateNewRoom adds to this offset, so it has to be back at 10 before the first room: with a
    // roomSize of 50 the wire then lands at 10 + 25 = 35.
    if (auto* wire = GetComponent<engine::BoxCollider2D>()) wire->setOffset({10, 0});
    if (rooms) ClearRooms();  // a second start of play: no chain left standing
    engine::GameObject& container = engine::CreateGameObject("Rooms");
    container.setLayer(gameObject().layer());
    container.transform().SetParent(&transform(), true);
    rooms = &container;
    CreateNewRoom(25);
    initiated = true;
}

void RoomManager::CreateNewRoom(float usedSpace) {
    // Without a container, before Init or after ClearRooms, the call ends here.
    if (!rooms) {
        engine::Log::Warning("RoomManager: a room before Init");
        return;
    }
    engine::GameObject& room = engine::CreateGameObject("Room");
    // Off the default layer, where the cat's feet would count the end strip as ground.
    room.setLayer(gameObject().layer());
    room.transform().SetParent(&rooms->transform(), true);
    auto& generator = room.AddComponent<RoomGenerator>();
    generator.minSpace = minSpace;
    generator.maxSpace = maxSpace;
    generator.roomSize = roomSize;
    generator.usedSpace = usedSpace;
    RoomGenerator* last = lastRoom ? lastRoom->GetComponent<RoomGenerator>() : nullptr;
    // Two rooms asked for before a frame has passed: the older one is built now, so its end
    // and overflow are known.
    if (last && !last->built()) last->CreateRoom();
    // Read only after the build above, because CreateRoom advances roomPosition to where the next
    // room begins.
    generator.roomPosition = last ? last->roomPosition : 0.0f;
    auto& strip = room.AddComponent<engine::BoxCollider2D>();
    strip.setSize({1, 10});
    strip.setIsTrigger(true);
    // The strip sits at the room's far edge and moves along when CreateRoom places the room.
    strip.setOffset({roomSize, 5});
    auto* wire = GetComponent<engine::BoxCollider2D>();
    if (last) {
        // Replaces the argument with the overflow: furniture used up to 50.8 in a room of 50 makes
        // this room start its own at 0.8.
        generator.usedSpace = last->usedSpace - roomSize;
        // With a roomSize of 50 the wire goes from 35 to 85 to 135, so a room is added 15 units
        // before the newest one ends.
        if (wire) wire->setOffset(wire->offset() + engine::Vec2{roomSize, 0});
    } else if (wire) {
        wire->setOffset(wire->offset() + engine::Vec2{roomSize * 0.5f, 5});
    }
    lastRoom = &room;
}

void RoomManager::ClearRooms() {
    // Makes the next CreateNewRoom take its first-room branch, at x = 0 and with the usedSpace it
    // is given.
    lastRoom = {};
    if (!rooms) return;
    // Switched off now so the pieces are back in their pools before the next room is built,
    // whatever the order of this frame's passes.
    rooms->SetActive(false);
    engine::Destroy(*rooms);
    rooms = {};
}

void RoomManager::Reset() {
    ClearRooms();
    Init();
}

void RoomManager::FixedUpdate() {
    if (!initiated || !player || !upperLimit || !bottomLimit) return;
    engine::Transform& upper = upperLimit->transform();
    engine::Transform& bottom = bottomLimit->transform();
    // The old positions are copied before the move because d is measured from them: a player going
    // from x = 10 to 10.2 widens both strips by 0.2, and going back narrows them again.
    const engine::Vec3 u = upper.position();
    const engine::Vec3 b = bottom.position();
    const float playerX = player->transform().position().x;
    upper.setPosition({playerX, u.y, u.z});
    bottom.setPosition({playerX, b.y, b.z});
    const float d = upper.position().x - u.x;
    if (expandTitilefloor) expandTitilefloor->size = expandTitilefloor->size + engine::Vec2{d, 0};
    if (expandTitileroof) expandTitileroof->size = expandTitileroof->size + engine::Vec2{d, 0};
    if (!Brambury::GameManager::gameStarted || !mainMenuContainer) return;
    engine::Transform& menu = mainMenuContainer->transform();
    menu.setPosition(menu.position() + engine::Vec3{playerX - u.x, u.y, u.z});
}

void RoomManager::OnTriggerEnter2D(engine::Collider2D& other) {
    if (other.CompareTag("Player")) CreateNewRoom(0);
}

}  // namespace StageGenerator
