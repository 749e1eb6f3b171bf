#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Slider;
class SpriteRenderer;
}  // namespace engine

namespace Brambury {

/// A sprite whose opacity follows a slider (or its inverse).
class ScrollToAlpha : public engine::Component {
public:
    engine::Ref<engine::Slider> scrollbar;
    bool inverse = false;
    void Start() override;
    void Update() override;
    static void Register();

private:
    engine::Ref<engine::SpriteRenderer> renderer;
};

}  // namespace Brambury
