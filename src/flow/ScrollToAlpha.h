#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Graphic;
class Slider;
class SpriteRenderer;
}  // namespace engine

namespace Brambury {

/// A picture whose opacity follows a slider (or its inverse): the sprite renderer on its own
/// object, or the interface picture (Image) there when it has none, as beside the settings
/// screen's volume sliders.
class ScrollToAlpha : public engine::Component {
public:
    engine::Ref<engine::Slider> scrollbar;
    bool inverse = false;
    void Start() override;
    void Update() override;
    static void Register();

private:
    engine::Ref<engine::SpriteRenderer> renderer;
    engine::Ref<engine::Graphic> graphic;
};

}  // namespace Brambury
