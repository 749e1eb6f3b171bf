#pragma once
// The built-in player of `--autoplay`: it presses start, waits until a launch is possible,
// picks a pull with the help of the launch arc (aiming to land on furniture further right),
// drags with the real pointer input and releases. It drives the same input path a person does.
// At the end of a run it answers the revive offer, yes and no in turn, watches every
// advertisement to its end (closing a rewarded one once it may), and takes the defeat screen's
// video. A cat stuck where no launch gets it out is restarted, as a person would from the pause
// menu. Each launch and press is logged with the game clock ("Autoplay at 12.3 s: ...").

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Engine.h"

namespace engine {
class GameObject;
class Rigidbody2D;
}  // namespace engine

namespace Brambury {

class GameManager;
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
    /// Revive offers answered so far, yes and no in turn.
    int reviveAnswers() const { return reviveAnswers_; }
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
    /// The end-of-run screens and the advertisement; true while one of them is up.
    bool AnswerEndOfRun(const GameManager* gm);
    /// Presses `element` once it has been on screen for a moment; true once pressed.
    bool PressAfterAMoment(const char* element);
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
    int reviveAnswers_ = 0;
    /// 1: the first offer gets yes, 0: no; -1: not drawn yet.
    int firstAnswerYes_ = -1;
    /// Where the last launch started, and how many launches in a row barely moved the cat.
    float lastLaunchX_ = 0;
    int pinnedLaunches_ = 0;
    /// The pause menu was opened to restart a stuck run.
    bool restarting_ = false;
    /// Frames the element now waiting for a press has been on screen.
    int lookFrames_ = 0;
    /// The screen up now was answered already.
    bool answered_ = false;
};

}  // namespace Brambury
