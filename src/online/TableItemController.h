#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Text;
}

namespace Brambury {

/// One row of the leaderboard: rank, player name and best distance. The row's root object
/// also has the image that is its background.
class TableItemController : public engine::Component {
public:
    /// 1-based rank.
    engine::Ref<engine::Text> position;
    engine::Ref<engine::Text> name;
    /// Best distance.
    engine::Ref<engine::Text> score;

    /// Writes the three texts (a missing text widget is skipped).
    void SetTexts(const std::string& positionText, const std::string& nameText,
                  const std::string& scoreText);
    static void Register();
};

}  // namespace Brambury
