#pragma once

#include "engine/scene/Component.h"

namespace Brambury {

/// The run controller: the hub of a run. For now it holds the event names.
class GameManager : public engine::Component {
public:
    /// The names of the game's events (one identifier differs from its value).
    struct GameEvents {
        static constexpr const char* GAME_MANAGER_STARTED = "GAME_PLAY_STARTED";
        static constexpr const char* PLAYER_STARTED = "PLAYER_STARTED";
        static constexpr const char* GAME_STARTED = "GAME_STARTED";
        static constexpr const char* GAME_OVER = "GAME_OVER";
        static constexpr const char* SHOW_LOADING_SCREEN = "SHOW_LOADING_SCREEN";
        static constexpr const char* HIDE_LOADING_SCREEN = "HIDE_LOADING_SCREEN";
    };

    static void Register();
};

}  // namespace Brambury
