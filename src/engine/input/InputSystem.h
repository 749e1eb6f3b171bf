#pragma once

#include <SDL_events.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"

namespace engine {

/// Feeds Input once a frame (the BeginFrame hook) from three sources, in this order: SDL's
/// events (when `pollSdlEvents` is set), the input script's commands that are due, and what
/// code queued since the last frame (tests). Rules:
///  - A press and a release within one frame both register (down and up this frame).
///  - The first finger down is the primary pointer (button 0) until it lifts; mouse events SDL
///    synthesises from touches (which == SDL_TOUCH_MOUSEID) are ignored.
///  - Positions become screen pixels with y up (see Input.h).
///  - SDL's render-device resets make the renderer upload its textures again.
///  - When the window loses focus (or the app goes to the background), held buttons come up and
///    touches are cancelled, so a drag never stays stuck on a release the window did not see;
///    Input::focusLost() tells game code for that frame.
///  - Escape and the phone's back key (SDLK_AC_BACK) are the keys Input reports; a key's
///    auto-repeat is not a new press.
class InputSystem : public EngineSystem {
public:
    /// Answers where the UI element with this object name or scene path is (its centre in
    /// screen pixels, y up), or nothing when it does not know it or it is not active.
    using ClickResolver = std::function<std::optional<Vec2>(std::string_view nameOrPath)>;

    /// Starts with no button down and no touch (Input is reset).
    InputSystem();
    ~InputSystem() override;

    /// Turns this frame's events into Input's state (see the class comment).
    void BeginFrame() override;

    /// Read SDL's event queue each frame (a window exists). SDL_QUIT asks the engine to quit.
    bool pollSdlEvents = false;

    /// Queues an SDL event for the next frame (as if polled).
    void QueueSdlEvent(const SDL_Event& event);
    /// Queues a primary pointer press at screen pixels `position` (y up).
    void QueuePointerDown(Vec2 position, int button = 0);
    /// Queues a move of the primary pointer to screen pixels `position` (y up).
    void QueuePointerMove(Vec2 position);
    /// Queues the release of a button.
    void QueuePointerUp(int button = 0);
    /// Queues finger events at screen pixels (y up).
    void QueueTouchDown(int64_t fingerId, Vec2 position);
    void QueueTouchMove(int64_t fingerId, Vec2 position);
    void QueueTouchUp(int64_t fingerId, Vec2 position);
    /// Queues a key press.
    void QueueKeyDown(KeyCode key);
    /// Queues the loss of the window's focus.
    void QueueFocusLost();

    /// Replays `script` from now on (replacing any earlier one).
    void SetScript(InputScript script);
    /// True once SetScript was called.
    bool hasScript() const { return hasScript_; }

    /// Adds a resolver of `owner` for the script's `click NAME` (the UI module installs one);
    /// resolvers are asked in the order they were added, the first answer counts, until their
    /// owner is gone.
    static void AddClickResolver(const Object& owner, ClickResolver resolver);
    /// The centre of the named element, from the first resolver that knows it.
    static std::optional<Vec2> ResolveClick(std::string_view nameOrPath);

    /// A touch that began within this many seconds and pixels of the last one's end counts as
    /// another tap of it.
    static constexpr double kMultiTapSeconds = 0.5;
    static constexpr float kMultiTapPixels = 50;

private:
    struct Event {
        enum class Kind {
            Down,
            Move,
            Up,
            TouchDown,
            TouchMove,
            TouchUp,
            KeyDown,
            LostFocus,
            Quit
        } kind;
        Vec2 position;
        int button = 0;
        int64_t finger = 0;
    };
    /// Forgets the last frame's presses and releases and the touches that ended in it.
    void ClearFrameState();
    void Apply(const Event& e);
    void Translate(const SDL_Event& e);
    void RunScript();
    Vec2 FromWindowPoints(int x, int y) const;
    Vec2 FromNormalised(float x, float y) const;

    std::vector<Event> queue_;
    InputScript script_;
    bool hasScript_ = false;
    std::optional<int64_t> primaryFinger_;
    // The last touch that ended, for tap counting.
    double lastTapTime_ = -1e9;
    Vec2 lastTapPosition_;
    int lastTapCount_ = 0;
};

/// Adds an InputSystem to the engine.
InputSystem& InstallInput(Engine& engine);

}  // namespace engine
