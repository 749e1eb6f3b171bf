#pragma once

#include <string>

#include "engine/core/Math.h"

namespace engine {

/// What an animator can drive besides the transform. A component (a sprite renderer, an
/// interface image) implements it to receive the colour, alpha and sprite-frame curves of the
/// clips playing on its object; the animator finds it by dynamic_cast, so the component needs
/// no registration of its own. Each operation does nothing unless overridden.
///
/// A value is handed over only when it differs from the one this animator gave last, and again
/// after every state change, so code that sets the same property itself is not overwritten
/// every frame while the state holds still.
class AnimationTarget {
public:
    virtual ~AnimationTarget() = default;
    /// The colour curve's value (each channel 0..1, not clamped: keys outside overshoot).
    virtual void SetAnimatedColor(Color /*color*/) {}
    /// The alpha curve's value (0 = invisible, 1 = opaque), applied after the colour.
    virtual void SetAnimatedAlpha(float /*alpha*/) {}
    /// The sprite curve's current frame, as a sprite resource path.
    virtual void SetAnimatedSprite(const std::string& /*spritePath*/) {}
};

}  // namespace engine
