#pragma once

namespace platform {
/// Registers the component types of the service clients (once; later calls do nothing).
void RegisterPlatformComponents();
}  // namespace platform
