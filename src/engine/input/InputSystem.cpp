/*
 * Gathers input from SDL, the script and direct calls into one queue of events, then applies them
 * to Input's static state once a frame. Translate and RunScript only turn their sources into
 * queued events; Apply alone changes buttons, touches and keys in response to them. BeginFrame
 * first clears what lasted a single frame, so game code sees a press or release for exactly one
 * frame. Touches also drive button 0 through the primary finger, so code that reads only the mouse
 * works with a finger too.
 */
#include "engine/input/InputSystem.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
// A resolver counts only while its owner is alive. Dead entries are skipped by ResolveClick and
// erased at the next AddClickResolver.
struct OwnedResolver {
    Ref<Object> owner;
    InputSystem::ClickResolver resolve;
};
// One list for the whole process, built on first use, so resolvers can be added before an
// InputSystem exists and stay when it is replaced.
std::vector<OwnedResolver>& Resolvers() {
    static std::vector<OwnedResolver> resolvers;
    return resolvers;
}

// SDL numbers the middle button 2 and the right one 3; here right is 1 and middle 2. Other buttons
// give -1, which Translate drops.
int ButtonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

// Without an engine or a render system it falls back to the default size and a scale of 1, so
// positions can still be converted.
Vec2 ScreenSize(Vec2* pixelsPerPoint = nullptr) {
    if (Engine* e = Engine::TryGet())
        if (auto* rs = e->GetSystem<RenderSystem>()) {
            if (pixelsPerPoint) *pixelsPerPoint = rs->renderer().PixelsPerPoint();
            return rs->screenSize();
        }
    if (pixelsPerPoint) *pixelsPerPoint = {1, 1};
    return RenderSystem::kDefaultScreenSize;
}
}  // namespace

// Input's state is static and would otherwise carry held buttons over from an earlier system.
InputSystem::InputSystem() {
    Input::Reset();
}

InputSystem::~InputSystem() {
    Input::Reset();
}

InputSystem& InstallInput(Engine& engine) {
    return engine.AddSystem(SystemSlot::Input, std::make_unique<InputSystem>());
}

void InputSystem::AddClickResolver(const Object& owner, ClickResolver resolver) {
    std::erase_if(Resolvers(), [](const OwnedResolver& r) { return !r.owner; });
    Resolvers().push_back({const_cast<Object*>(&owner), std::move(resolver)});
}

std::optional<Vec2> InputSystem::ResolveClick(std::string_view nameOrPath) {
    for (const OwnedResolver& r : Resolvers())
        if (r.owner)
            if (auto p = r.resolve(nameOrPath)) return p;
    return std::nullopt;
}

// Commands whose time has already passed all run in the next frame, since TakeDue returns
// everything up to now.
void InputSystem::SetScript(InputScript script) {
    script_ = std::move(script);
    hasScript_ = true;
}

// Translated at once, so the position uses the screen size at the time of this call, and a device
// reset takes effect right away instead of waiting in the queue.
void InputSystem::QueueSdlEvent(const SDL_Event& event) {
    Translate(event);
}

void InputSystem::QueuePointerDown(Vec2 position, int button) {
    queue_.push_back({Event::Kind::Down, position, button});
}
void InputSystem::QueuePointerMove(Vec2 position) {
    queue_.push_back({Event::Kind::Move, position});
}
void InputSystem::QueuePointerUp(int button) {
    queue_.push_back({Event::Kind::Up, {}, button});
}
void InputSystem::QueueTouchDown(int64_t finger, Vec2 position) {
    queue_.push_back({Event::Kind::TouchDown, position, 0, finger});
}
void InputSystem::QueueTouchMove(int64_t finger, Vec2 position) {
    queue_.push_back({Event::Kind::TouchMove, position, 0, finger});
}
void InputSystem::QueueTouchUp(int64_t finger, Vec2 position) {
    queue_.push_back({Event::Kind::TouchUp, position, 0, finger});
}
// The key travels in the event's `button` field; Apply reads it back as an index into keysDown_.
void InputSystem::QueueKeyDown(KeyCode key) {
    queue_.push_back({Event::Kind::KeyDown, {}, static_cast<int>(key)});
}
void InputSystem::QueueFocusLost() {
    queue_.push_back({Event::Kind::LostFocus, {}});
}

// Window points count y down from the top. With a scale of 2 and a screen 1440 pixels high, point
// (10, 20) becomes (20, 1400).
Vec2 InputSystem::FromWindowPoints(int x, int y) const {
    Vec2 scale;
    const Vec2 size = ScreenSize(&scale);
    return {static_cast<float>(x) * scale.x, size.y - static_cast<float>(y) * scale.y};
}

// SDL gives finger positions as fractions of the window with y down: y = 0.25 on a screen 720
// pixels high becomes 540.
Vec2 InputSystem::FromNormalised(float x, float y) const {
    const Vec2 size = ScreenSize();
    return {x * size.x, (1 - y) * size.y};
}

void InputSystem::Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;  // the touch itself counts
            const int button = ButtonIndex(e.button.button);
            if (button < 0) return;
            const Vec2 p = FromWindowPoints(e.button.x, e.button.y);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                queue_.push_back({Event::Kind::Down, p, button});
            } else {
                // Apply ignores the position of an Up event, so a Move goes first to put the
                // pointer where the button was let go.
                queue_.push_back({Event::Kind::Move, p});
                queue_.push_back({Event::Kind::Up, p, button});
            }
            return;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            queue_.push_back({Event::Kind::Move, FromWindowPoints(e.motion.x, e.motion.y)});
            return;
        case SDL_FINGERDOWN:
            QueueTouchDown(e.tfinger.fingerId, FromNormalised(e.tfinger.x, e.tfinger.y));
            return;
        case SDL_FINGERMOTION:
            QueueTouchMove(e.tfinger.fingerId, FromNormalised(e.tfinger.x, e.tfinger.y));
            return;
        case SDL_FINGERUP:
            QueueTouchUp(e.tfinger.fingerId, FromNormalised(e.tfinger.x, e.tfinger.y));
            return;
        case SDL_RENDER_DEVICE_RESET:
        case SDL_RENDER_TARGETS_RESET:
            if (Engine* engine = Engine::TryGet())
                if (auto* rs = engine->GetSystem<RenderSystem>()) rs->renderer().DeviceReset();
            return;
        case SDL_KEYDOWN:
            if (e.key.repeat) return;
            if (e.key.keysym.sym == SDLK_ESCAPE) QueueKeyDown(KeyCode::Escape);
            if (e.key.keysym.sym == SDLK_AC_BACK) QueueKeyDown(KeyCode::Back);
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) QueueFocusLost();
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            QueueFocusLost();
            return;
        case SDL_QUIT:
            queue_.push_back({Event::Kind::Quit, {}});
            return;
        default:
            return;
    }
}

// `held` is left alone, since it spans frames. A touch that ended or was cancelled stays in the
// list for the frame that reported it and goes here; the others become Stationary until a new
// event moves them.
void InputSystem::ClearFrameState() {
    for (auto& b : Input::buttons_)
        b.down = b.up = false;
    for (bool& k : Input::keysDown_)
        k = false;
    Input::focusLost_ = false;
    std::erase_if(Input::touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : Input::touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
}

void InputSystem::RunScript() {
    if (!hasScript_) return;
    for (const InputCommand& cmd : script_.TakeDue(Time::unscaledTime)) {
        switch (cmd.kind) {
            case InputCommand::Kind::Press:
                QueuePointerDown(cmd.position);
                break;
            case InputCommand::Kind::Move:
                QueuePointerMove(cmd.position);
                break;
            case InputCommand::Kind::Release:
                QueuePointerUp();
                break;
            case InputCommand::Kind::Quit:
                queue_.push_back({Event::Kind::Quit, {}});
                break;
            case InputCommand::Kind::Key:
                QueueKeyDown(cmd.key);
                break;
            case InputCommand::Kind::LoseFocus:
                QueueFocusLost();
                break;
            case InputCommand::Kind::Click:
                // Looked up before this frame's events are applied, so the click goes to where the
                // element stands at the start of the frame.
                if (auto p = ResolveClick(cmd.target)) {
                    QueuePointerDown(*p);
                    QueuePointerUp();
                } else {
                    Log::Warning("{}:{}: nothing to click named \"{}\"", script_.source(), cmd.line,
                                 cmd.target);
                }
                break;
        }
    }
}

void InputSystem::Apply(const Event& e) {
    auto& buttons = Input::buttons_;
    switch (e.kind) {
        case Event::Kind::Down:
            if (e.button < 0 || e.button >= Input::kButtons) return;
            Input::position_ = e.position;
            // Pressing a button that is already held is not a new press.
            if (!buttons[e.button].held) buttons[e.button].down = true;
            buttons[e.button].held = true;
            return;
        case Event::Kind::Move:
            Input::position_ = e.position;
            return;
        case Event::Kind::Up:
            if (e.button < 0 || e.button >= Input::kButtons) return;
            // Only a held button reports a release, which lets LostFocus send Up to all of them.
            if (buttons[e.button].held) buttons[e.button].up = true;
            buttons[e.button].held = false;
            return;
        case Event::Kind::TouchDown: {
            Touch t;
            t.fingerId = e.finger;
            t.position = e.position;
            t.phase = TouchPhase::Began;
            // For example, a tap ended at 2.0 s at (100, 100) and a finger lands at 2.3 s at (130,
            // 100): 0.3 s and 30 pixels are within the limits, so the count goes up by one. The
            // very first touch counts 1 because lastTapTime_ starts far in the past.
            const bool again = Time::unscaledTime - lastTapTime_ <= kMultiTapSeconds &&
                               Vec2::Distance(e.position, lastTapPosition_) <= kMultiTapPixels;
            t.tapCount = again ? lastTapCount_ + 1 : 1;
            Input::touches_.push_back(t);
            // Further fingers are touches only. When the primary one lifts, a finger still down
            // does not take over; the next one to land does.
            if (!primaryFinger_) {
                primaryFinger_ = e.finger;
                Apply({Event::Kind::Down, e.position, 0});
            }
            return;
        }
        case Event::Kind::TouchMove:
        case Event::Kind::TouchUp: {
            auto it = std::find_if(Input::touches_.begin(), Input::touches_.end(),
                                   [&](const Touch& t) { return t.fingerId == e.finger; });
            if (it != Input::touches_.end()) {
                // Adds up, as several moves can arrive in one frame; ClearFrameState zeroed it at
                // the start.
                it->deltaPosition += e.position - it->position;
                it->position = e.position;
                if (e.kind == Event::Kind::TouchUp) {
                    it->phase = TouchPhase::Ended;
                    lastTapTime_ = Time::unscaledTime;
                    lastTapPosition_ = e.position;
                    lastTapCount_ = it->tapCount;
                } else if (it->phase != TouchPhase::Began) {
                    it->phase = TouchPhase::Moved;
                }
            }
            if (primaryFinger_ == e.finger) {
                Apply({Event::Kind::Move, e.position});
                if (e.kind == Event::Kind::TouchUp) {
                    primaryFinger_.reset();
                    Apply({Event::Kind::Up, e.position, 0});
                }
            }
            return;
        }
        case Event::Kind::KeyDown:
            if (e.button >= 0 && e.button < Input::kKeys) Input::keysDown_[e.button] = true;
            return;
        case Event::Kind::LostFocus:
            Input::focusLost_ = true;
            for (int b = 0; b < Input::kButtons; ++b)
                Apply({Event::Kind::Up, {}, b});
            // Later events of these fingers no longer move the pointer, as primaryFinger_ is
            // cleared too.
            for (Touch& t : Input::touches_)
                if (t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
            primaryFinger_.reset();
            return;
        case Event::Kind::Quit:
            if (Engine* engine = Engine::TryGet()) engine->Quit();
            return;
    }
}

// The order matters: clearing after applying would wipe this frame's presses. Events that code
// queued since the last frame are already at the front, so they apply before the polled ones, and
// the script's come last.
void InputSystem::BeginFrame() {
    ClearFrameState();
    if (pollSdlEvents) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Translate(e);
    }
    RunScript();
    // Apply may not queue more; take the queue first.
    std::vector<Event> events;
    events.swap(queue_);
    for (const Event& e : events)
        Apply(e);
}

}  // namespace engine
