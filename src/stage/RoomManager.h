#pragma once

#include "engine/scene/Component.h"

namespace StageGenerator {

/// The endless chain of rooms.
class RoomManager : public engine::Component {
public:
    /// Clears the rooms and builds a new first room.
    void Reset();
    static void Register();
};

}  // namespace StageGenerator
