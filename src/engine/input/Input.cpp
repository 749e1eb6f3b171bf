/*
 * Answers game code's questions from the static state that InputSystem fills in; apart from
 * Reset(), these functions only read it.
 */
#include "engine/input/Input.h"

namespace engine {

namespace {
// Must come first in each button query: && then skips the array access for an index outside 0 to
// 2.
bool InRange(int button) {
    return button >= 0 && button < Input::kButtons;
}
}  // namespace

bool Input::GetMouseButtonDown(int button) {
    return InRange(button) && buttons_[button].down;
}
bool Input::GetMouseButton(int button) {
    return InRange(button) && buttons_[button].held;
}
bool Input::GetMouseButtonUp(int button) {
    return InRange(button) && buttons_[button].up;
}
Vec3 Input::mousePosition() {
    return {position_, 0};
}
int Input::touchCount() {
    return static_cast<int>(touches_.size());
}

Touch Input::GetTouch(int i) {
    if (i < 0 || i >= touchCount()) return {};
    return touches_[static_cast<size_t>(i)];
}

const std::vector<Touch>& Input::touches() {
    return touches_;
}

bool Input::GetKeyDown(KeyCode key) {
    const int k = static_cast<int>(key);
    // The range check protects the array from a KeyCode added without raising kKeys.
    return k >= 0 && k < kKeys && keysDown_[k];
}

bool Input::focusLost() {
    return focusLost_;
}

void Input::Reset() {
    // Value-initialising clears down, held and up together.
    for (auto& b : buttons_)
        b = {};
    for (bool& k : keysDown_)
        k = false;
    focusLost_ = false;
    position_ = {};
    touches_.clear();
}

}  // namespace engine
