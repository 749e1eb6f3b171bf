#pragma once

#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/OwnedCall.h"

namespace engine {

class GameObject;

/// Where a shatter stands when it reports to its callback.
enum class ShatterState {
    /// The sprite has just broken into fragments (elapsed 0).
    Broken,
    /// Every fragment has faded out and is gone (elapsed = duration).
    Faded,
};

/// Breaks the first sprite on this object (or below it) into a grid of fragments that fly
/// apart, fall, spin and fade over `duration` seconds of game time. The original sprite is
/// hidden, and the colliders on this object switched off, from the next frame. Fragments are
/// children of the sprite's object, so destroying the object takes them along.
class SpriteShatter : public Component {
public:
    /// Reports progress: game seconds since the break, and the state reached.
    using Callback = OwnedCall<float, ShatterState>;

    /// Fragments across and up the sprite (each at least 1).
    int columns = 3;
    int rows = 3;
    /// Outward speed of a fragment, in world units per second (each gets 50–100 % of it, plus
    /// an upward kick of half of it).
    float force = 3;
    /// Seconds (game time) from the break until the fragments are gone; must be > 0.
    float duration = 1.2f;
    /// Downward pull on the fragments, in world units per second².
    float gravity = 9.81f;
    /// Largest spin of a fragment, in degrees per second (either way).
    float spin = 360;

    /// Breaks the sprite now and reports to `owner`'s `report` twice: Broken at once, Faded at
    /// the end (unless `owner` is gone by then). Returns false (and reports nothing) when there
    /// is no sprite or the object has already shattered.
    bool Shatter(const Object& owner, std::function<void(float elapsed, ShatterState)> report);
    /// True from the break on.
    bool shattered() const { return shattered_; }
    /// True once the fragments have faded out.
    bool finished() const { return finished_; }
    /// The live fragments (empty before the break and after the end).
    std::vector<GameObject*> fragments() const;

    /// Moves and fades the fragments.
    void Update() override;
    static void Register();

private:
    struct Fragment {
        Ref<GameObject> object;
        Ref<SpriteRenderer> renderer;
        Vec3 velocity;
        float spin = 0;  // degrees per second
        float angle = 0;
        float alpha = 1;
    };
    std::vector<Fragment> fragments_;
    Callback callback_;
    Ref<SpriteRenderer> source_;
    float elapsed_ = 0;
    bool shattered_ = false;
    bool finished_ = false;
    bool hidePending_ = false;
};

}  // namespace engine
