/*
 * Each call forwards to the input system's queue, so nothing changes in Input until that system's
 * next BeginFrame.
 */
#include "engine/input/TestPointer.h"

#include "engine/input/InputSystem.h"

namespace engine {

// Looked up on every call and not cached, so a test that starts a new engine gets that engine's
// system.
InputSystem& TestPointer::System() {
    Engine& engine = Engine::Get();
    if (auto* s = engine.GetSystem<InputSystem>()) return *s;
    return InstallInput(engine);
}

void TestPointer::Down(Vec2 position) {
    System().QueuePointerDown(position);
}
void TestPointer::Move(Vec2 position) {
    System().QueuePointerMove(position);
}
void TestPointer::Up() {
    System().QueuePointerUp();
}

void TestPointer::Click(Vec2 position) {
    System().QueuePointerDown(position);
    System().QueuePointerUp();
}

void TestPointer::Key(KeyCode key) {
    System().QueueKeyDown(key);
}

void TestPointer::LoseFocus() {
    System().QueueFocusLost();
}

}  // namespace engine
