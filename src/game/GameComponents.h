#pragma once

namespace Brambury {
/// Registers the engine's and every game component type (once; later calls do nothing).
void RegisterGameComponents();
}  // namespace Brambury
