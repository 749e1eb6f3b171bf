/*
 * Keeps one process-wide sign-in service in a function-local static that starts empty, so
 * Current() returns null until Set() installs one.
 */
#include "platform/signin/PlatformSignIn.h"

namespace platform {

namespace {
std::unique_ptr<PlatformSignIn>& Service() {
    static std::unique_ptr<PlatformSignIn> service;
    return service;
}
}  // namespace

PlatformSignIn* PlatformSignIn::Current() {
    return Service().get();
}

void PlatformSignIn::Set(std::unique_ptr<PlatformSignIn> service) {
    Service() = std::move(service);
}

}  // namespace platform
