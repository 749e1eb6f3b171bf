#pragma once

#include "engine/audio/AudioNode.h"
#include "engine/scene/Component.h"

namespace Brambury {

/// The thud of its object's body meeting something: `fx`, played on the main camera's object,
/// whenever a solid contact begins at more than `minSpeed` along the contact's normal (a
/// landing, a bump into a wall; not a slide along the floor), from the start press on. The cat
/// lands where the contact begins, well before it comes to rest and its jump ends.
class PlayFxOnImpact : public engine::Component {
public:
    /// The sound's audio node.
    engine::AudioNode fx;
    /// World units per second of closing speed below which a contact makes no sound.
    float minSpeed = 1.0f;

    /// Contacts closer together than this make one sound (a box landing on a corner begins
    /// two contacts in one step).
    static constexpr double kMinSecondsApart = 0.1;

    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
    static void Register();

private:
    double lastPlayed_ = -1;
};

}  // namespace Brambury
