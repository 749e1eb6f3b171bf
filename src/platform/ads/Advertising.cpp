/*
 * Holds the process-wide advertising service. Current builds a desktop one when the holder is
 * empty; Set replaces the holder's content and destroys the previous service, so a reference taken
 * from Current must not be used after a Set.
 */
#include "platform/ads/Advertising.h"

#include "platform/ads/DesktopAdvertising.h"

namespace platform {

namespace {
std::unique_ptr<Advertising>& Service() {
    static std::unique_ptr<Advertising> service;
    return service;
}
}  // namespace

const char* ShowResultName(ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            return "failed";
        case ShowResult::Skipped:
            return "skipped";
        case ShowResult::Finished:
            return "finished";
    }
    // Reached only by a value outside the enum, such as a cast number.
    return "unknown";
}

Advertising& Advertising::Current() {
    auto& service = Service();
    if (!service) service = std::make_unique<DesktopAdvertising>();
    return *service;
}

void Advertising::Set(std::unique_ptr<Advertising> service) {
    Service() = std::move(service);
}

}  // namespace platform
