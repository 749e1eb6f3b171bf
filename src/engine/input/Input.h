#pragma once
// What the player's pointer and fingers did, read by game code during a frame. The input system
// (InputSystem) writes it once a frame, at the start, from SDL events, the input script and
// tests.
//
// Screen positions are output pixels with (0, 0) at the bottom-left corner and y up, the
// convention Camera::ScreenPointToRay and Camera::ScreenToWorldPoint expect (SDL's own y runs
// down from the top; the input system turns it around and scales window points to pixels on
// high-DPI screens).

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

/// The keys the game listens to: a keyboard's Escape and a phone's back button (SDL's
/// AC Back key).
enum class KeyCode { Escape, Back };

/// Where a touch is in its life.
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger on the screen this frame.
struct Touch {
    /// SDL's finger id; stays the same while the finger is down.
    int64_t fingerId = 0;
    /// Screen pixels, y up.
    Vec2 position;
    /// Movement since the last frame, in pixels.
    Vec2 deltaPosition;
    /// Began the frame it went down, Ended the frame it lifted.
    TouchPhase phase = TouchPhase::Began;
    /// 1 for a single tap; 2 and more when it began quickly after the previous one ended near
    /// the same place.
    int tapCount = 1;
};

class Input {
public:
    /// Mouse buttons: 0 is the primary pointer (left button, the first finger, the input script
    /// and tests), 1 the right button, 2 the middle one.
    static constexpr int kButtons = 3;

    /// True in the frame the button went down. A press and a release within one frame make
    /// both this and GetMouseButtonUp true.
    static bool GetMouseButtonDown(int button);
    /// True while the button is down (as it is at the end of this frame's input).
    static bool GetMouseButton(int button);
    /// True in the frame the button came up.
    static bool GetMouseButtonUp(int button);
    /// The primary pointer's last position in screen pixels (y up); z is always 0.
    static Vec3 mousePosition();
    /// Fingers touching this frame (those that ended this frame included).
    static int touchCount();
    /// The i-th touch of this frame, 0 <= i < touchCount(); out of range gives a default Touch.
    static Touch GetTouch(int i);
    /// Every touch of this frame.
    static const std::vector<Touch>& touches();

    /// True in the frame the key went down (a key held down and repeating counts once).
    static bool GetKeyDown(KeyCode key);
    /// True in the frame the window lost the focus or the app went to the background.
    static bool focusLost();

    /// Forgets everything (a new engine starts with no button down).
    static void Reset();

private:
    friend class InputSystem;
    struct ButtonState {
        bool down, held, up;
    };
    static inline ButtonState buttons_[kButtons];
    static inline Vec2 position_;
    static inline std::vector<Touch> touches_;
    static constexpr int kKeys = 2;
    static inline bool keysDown_[kKeys] = {};
    static inline bool focusLost_ = false;
};

}  // namespace engine
