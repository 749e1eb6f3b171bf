#pragma once

#include "engine/scene/Component.h"

namespace engine {

class RenderTexture;

/// A full-frame pass of the camera on the same object. When a camera has enabled effects it
/// draws into a temporary target; then each effect, in component order, reads the frame from
/// `source` and writes it to `destination` (a temporary target, or null for the output after
/// the last effect), typically with Graphics::Blit. An effect that writes nothing leaves
/// `destination` as it found it (the next pass sees an empty frame), so always write it.
class CameraEffect : public Component {
public:
    /// Called once a frame while the camera draws; must not hold `source` past the call.
    virtual void OnRenderImage(RenderTexture& source, RenderTexture* destination) = 0;
};

}  // namespace engine
