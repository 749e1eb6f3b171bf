#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"

namespace engine {

class Animator;

/// Advances every enabled animator on an active object in the animate step of the frame
/// (Engine.h step 6), in scene order, by game or unscaled time as each one's updateMode says.
/// Every engine has one (its constructor adds it).
class AnimatorSystem : public EngineSystem {
public:
    /// Frame step 6: one Animator::Advance for each live animator.
    void Animate() override;

    /// Called by Animator::OnEnable / OnDisable.
    void Add(Animator& animator);
    void Remove(Animator& animator);
    /// Animators enabled on active objects right now.
    size_t liveCount() const { return live_.size(); }

private:
    /// The live animators in scene order, remade only when the scene's structure
    /// (Engine::structureVersion) or the set of live animators changed since.
    const std::vector<Ref<Animator>>& Ordered();

    std::vector<Ref<Animator>> live_;
    std::vector<Ref<Animator>> ordered_;
    uint64_t orderedAt_ = 0;               // the structure version ordered_ was made at; 0: remake
    std::vector<Ref<Animator>> snapshot_;  // this frame's, kept for its storage
};

}  // namespace engine
