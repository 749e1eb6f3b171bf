#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/OwnedCall.h"

namespace engine {

class Canvas;
class Component;
class Graphic;
class Scene;

/// Routes the primary pointer to the interface (the DispatchInterfaceEvents hook, step 4 of
/// the frame, before Update). A press goes to the topmost raycast target under the pointer, on
/// screen-space and world-space canvases alike (world-space ones are hit where
/// Camera::main()'s ray meets the canvas plane), and from there to the first handler up its
/// ancestors (see PointerHandler); a click is a press and a release over the same handler,
/// also within one frame. Graphics that are disabled, on inactive objects or under a disabled
/// canvas are not hit. While it exists it answers the input script's `click NAME`.
class EventSystem : public EngineSystem {
public:
    /// One raycast target under a screen point.
    struct Hit {
        Graphic* graphic = nullptr;
        Canvas* canvas = nullptr;
        /// The point in the canvas's units.
        Vec2 canvasPoint;
    };

    EventSystem();
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    /// Turns this frame's pointer input into presses, drags and clicks.
    void DispatchInterfaceEvents() override;
    /// Forgets the press in progress (its handlers are about to go).
    void SceneUnloading(Scene&) override;

    /// Screen pixels the pointer must move from the press before a drag begins.
    float dragThreshold = 10;

    /// True when the primary pointer (Input::mousePosition) is over a raycast target of any
    /// enabled canvas. The launch input asks it to ignore presses on buttons.
    static bool IsPointerOverGameObject();
    /// Same for any screen point (pixels, y up).
    static bool IsPointerOverGameObject(Vec2 screen);
    /// Every raycast target under a screen point, topmost first.
    static std::vector<Hit> RaycastAll(Vec2 screen);
    /// The centre in screen pixels (y up) of the active interface element with that object
    /// name or scene path; nothing when there is none, it is on no enabled canvas or its
    /// centre is off the screen.
    static std::optional<Vec2> ScreenCentreOf(std::string_view nameOrPath);

private:
    void Press(Vec2 position);
    void Move(Vec2 position);
    void Release(Vec2 position, bool allowClick);

    /// Owns the click resolver this system installs.
    Lifetime lifetime_;
    bool active_ = false;
    bool dragging_ = false;
    Ref<Component> press_;
    Ref<Component> drag_;
    Vec2 pressPosition_, lastPosition_;
};

/// Adds an EventSystem to the engine (or returns the one it has).
EventSystem& InstallInterface(Engine& engine);

}  // namespace engine
