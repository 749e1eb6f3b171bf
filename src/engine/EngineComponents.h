#pragma once

namespace engine {
/// Registers every component type of the engine (once; later calls do nothing).
void RegisterEngineComponents();
}  // namespace engine
