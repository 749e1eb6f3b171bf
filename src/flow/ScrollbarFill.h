#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class RectTransform;
}

namespace Brambury {

/// The coloured fill of a volume slider, ending just short of its handle.
class ScrollbarFill : public engine::Component {
public:
    engine::Ref<engine::RectTransform> handle;
    engine::Ref<engine::RectTransform> fill;
    void Awake() override;
    void Update() override;
    static void Register();

private:
    engine::Vec2 initalSize;
};

}  // namespace Brambury
