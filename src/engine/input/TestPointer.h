#pragma once

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace engine {

class InputSystem;

/// Pointer injection for tests: queues events on the running engine's input system (adding
/// one if it has none); they take effect in the next frame's input step.
///   TestPointer::Down({640, 360}); h.Step();   // Input::GetMouseButtonDown(0) this frame
class TestPointer {
public:
    /// Primary pointer down at screen pixels (y up).
    static void Down(Vec2 position);
    /// Primary pointer moves to screen pixels (y up).
    static void Move(Vec2 position);
    /// Primary pointer released.
    static void Up();
    /// Down and up, registering both in the next frame.
    static void Click(Vec2 position);
    /// A key press in the next frame.
    static void Key(KeyCode key);
    /// The window loses the focus in the next frame.
    static void LoseFocus();
    /// The running engine's input system, added when missing.
    static InputSystem& System();
};

}  // namespace engine
