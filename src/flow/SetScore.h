#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Text;
}

namespace Brambury {

/// The score on an end-of-run screen, written into the text of "Text_High_Score".
class SetScore : public engine::Component {
public:
    void SetScoreValue(float score);
    void Start() override;
    static void Register();

private:
    engine::Ref<engine::Text> scoreText;
    std::string scoreString;
};

}  // namespace Brambury
