#pragma once

#include "engine/scene/Component.h"

namespace Brambury {

/// The leaderboard screen.
class RankingController : public engine::Component {
public:
    /// Loads and shows the leaderboard.
    void Show() {}
    static void Register();
};

}  // namespace Brambury
