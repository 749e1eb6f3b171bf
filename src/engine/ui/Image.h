#pragma once

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

class Sprite;

/// A sprite stretched over the element's rectangle, or flat colour without one.
class Image : public Graphic {
public:
    static void Register();

    /// Stretched over the rectangle; null draws flat colour.
    std::shared_ptr<Sprite> sprite;
    /// Keep the sprite's proportions, centred in the rectangle, instead of stretching it.
    bool preserveAspect = false;

    void Populate(std::vector<UiQuad>& out, float pixelsPerUnit) override;
    void SetAnimatedSprite(const std::string& spritePath) override;
};

}  // namespace engine
