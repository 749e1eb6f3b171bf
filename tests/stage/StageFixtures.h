#pragma once
// Shared set-up of the stage tests: the stage's own small templates and the room chain scene.

#include "engine/scene/Engine.h"

namespace stage_test {

/// A room chain as the room manager needs it, built from whichever templates the engine reads:
/// the pools, the spawn point, a weightless player at (-20, 5), the main-menu container "Menu"
/// at (3, 40), the manager with its trip wire, limits and strips, and a camera at the play
/// station.
inline constexpr const char* kRoomChain = BRAMBURY_TESTS_DIR "/stage/data/RoomChain.json";

/// An engine that reads the templates of tests/stage/data instead of the game's: furniture 2, 3
/// and 4 wide, a background tile 10 wide, one breakable, a drone and two accessories.
inline engine::EngineConfig StageFixtures() {
    engine::EngineConfig c;
    c.assetsDir = BRAMBURY_TESTS_DIR "/stage/data";
    return c;
}

/// An engine that reads the furniture of tests/stage/data/hazards: a hot plate, a crate, a fan
/// whose blades are deadly and a cactus, in that order. Only the crate is safe to stand on, so
/// three draws in four would put the cat on a deadly first piece.
inline engine::EngineConfig HazardFixtures() {
    engine::EngineConfig c;
    c.assetsDir = BRAMBURY_TESTS_DIR "/stage/data/hazards";
    return c;
}

}  // namespace stage_test
