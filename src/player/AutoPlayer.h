#pragma once
// The built-in player of `--autoplay`: it presses start, waits until a launch is possible,
// picks a pull with the help of the launch arc (aiming to land on furniture further right),
// drags with the real pointer input and releases. It drives the same input path a person does.

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Engine.h"

namespace engine {
class GameObject;
class Rigidbody2D;
}  // namespace engine

namespace Brambury {

class PlayerControllerPerspective;

class AutoPlayer : public engine::EngineSystem {
public:
    /// Where a predicted flight first meets a solid collider.
    struct Landing {
        /// Centre of the cat's box when it touches.
        engine::Vec2 centre;
        /// The cat's velocity at that moment (units per second).
        engine::Vec2 velocity;
        /// It comes down on a top face (not a side or an underside).
        bool top = false;
        /// That surface ends the run.
        bool deadly = false;
        /// World bounds of the surface met.
        engine::Bounds surface;
    };

    /// Pulls planned and launched so far.
    int launches() const { return launches_; }
    /// Decides at the end of each frame; the pointer events it queues take effect in the next
    /// frame's input step.
    void EndOfFrame() override;

    /// Follows a launch at `velocity` from `start` (a box of `size`) under the world's gravity
    /// and returns where it first meets a collider on the default casts, passing over the
    /// colliders of the body `self`. False when nothing is met within a few seconds of flight.
    static bool PredictLanding(engine::Vec2 start, engine::Vec2 size, engine::Vec2 velocity,
                               const engine::Rigidbody2D* self, Landing& landing);
    /// Where the cat comes to rest after `landing`: the impact takes friction × the fall speed
    /// off the forward speed, and what is left slides out against the surface's friction.
    static float RestX(const Landing& landing, float friction);

    /// Installs the built-in player into an engine.
    static AutoPlayer& Install(engine::Engine& engine);

private:
    void Click(const std::string& element);
    /// Picks a pull for the cat at rest; false when there is no camera to aim through.
    bool PlanPull(const PlayerControllerPerspective& controller, const engine::GameObject& cat,
                  const engine::Rigidbody2D& body);
    void Drag();

    bool dragging_ = false;
    int stillFrames_ = 0;
    int dragFrame_ = 0;
    int menuFrames_ = 0;
    engine::Vec3 pressWorld_, pullWorld_;
    int launches_ = 0;
};

}  // namespace Brambury
