#pragma once

#include "engine/scene/Component.h"

namespace StageGenerator {

/// The endless chain of rooms.
class RoomManager : public engine::Component {
public:
    static void Register();
};

}  // namespace StageGenerator
