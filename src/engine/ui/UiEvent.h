#pragma once

#include "engine/scene/OwnedCall.h"

namespace engine {

/// The listeners an interface element calls (a button's click, a slider's new value), each with
/// the object it belongs to. Wired in code, never in scene files.
template <class... Args>
using UiEvent = OwnedCalls<Args...>;

}  // namespace engine
