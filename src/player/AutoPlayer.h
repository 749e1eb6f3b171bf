#pragma once
// The built-in player of `--autoplay`: it presses start, waits until a launch is possible,
// picks a pull with the help of the launch arc (aiming to land on furniture further right),
// drags with the real pointer input and releases. It drives the same input path a person does.

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Engine.h"

namespace Brambury {

class AutoPlayer : public engine::EngineSystem {
public:
    /// Pulls planned and launched so far.
    int launches() const { return launches_; }
    /// Decides at the end of each frame; the pointer events it queues take effect in the next
    /// frame's input step.
    void EndOfFrame() override;

    /// Where a launch at `velocity` from `start` first meets a collider on the default casts
    /// (false when nothing is met within a few seconds of flight). `hitTop` says whether it
    /// lands on a top surface, `deadly` whether that surface kills.
    static bool PredictLanding(engine::Vec2 start, engine::Vec2 size, engine::Vec2 velocity,
                               engine::Vec2& landing, bool& hitTop, bool& deadly);

    /// Installs the built-in player into an engine.
    static AutoPlayer& Install(engine::Engine& engine);

private:
    void Click(const std::string& element);
    bool PlanPull();
    void Drag();

    bool dragging_ = false;
    int stillFrames_ = 0;
    int dragFrame_ = 0;
    int menuFrames_ = 0;
    engine::Vec3 pressWorld_, pullWorld_;
    int launches_ = 0;
};

}  // namespace Brambury
