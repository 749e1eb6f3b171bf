#include "platform/PlatformComponents.h"

#include "platform/reachability/ReachabilityChecker.h"

namespace platform {

void RegisterPlatformComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    ReachabilityChecker::Register();
}

}  // namespace platform
