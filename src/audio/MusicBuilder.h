#pragma once

#include "engine/audio/AudioNode.h"
#include "engine/audio/AudioNodes.h"
#include "engine/scene/Component.h"

namespace Brambury {

/// Starts the main music on the main camera's object each time it becomes active.
class MusicBuilder : public engine::Component {
public:
    /// The music's audio node (looping, on the music group).
    engine::AudioNode mainMusic;

    /// Plays `mainMusic` on the object tagged "MainCamera" (no fade, nobody told of its end).
    /// The scene's first activation plays from Start instead, in the same frame: by then the
    /// stored volumes are applied, and a music turned off is not heard for the frame before.
    void OnEnable() override;
    void Start() override;
    /// Stops the music this activation started: the next activation starts it afresh instead
    /// of laying a second copy of a looping piece over the first.
    void OnDisable() override;
    static void Register();

private:
    void Play();
    engine::AudioNodeHandle playing_;
    bool started_ = false;
};

}  // namespace Brambury
