#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
}

namespace Brambury {

/// Sounds its object's audio source on the object's first solid contact of a run: once per
/// activation, and never before the start button was pressed (the menu's first room is built
/// and bumped into behind the menu in silence).
class PlayFxOnCollision : public engine::Component {
public:
    /// The sound has been played during this activation.
    bool played = false;
    /// The audio source on the same object, taken when the component starts.
    engine::Ref<engine::AudioSource> audioSource;

    void Start() override;
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
    /// The next activation may play again.
    void OnDisable() override;
    static void Register();
};

}  // namespace Brambury
