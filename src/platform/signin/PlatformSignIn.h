#pragma once
// The phone platform's game-service sign-in: it authenticates the local player and hands out a
// one-time server auth code that the backend exchanges for the platform account. A phone build
// provides it; desktop builds have none and sign in with the custom identifier instead.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/OwnedCall.h"

namespace platform {

struct SignInConfiguration {
    std::vector<std::string> scopes;
    bool requestServerAuthCode = false;
    bool forceRefresh = false;
};

class PlatformSignIn {
public:
    virtual ~PlatformSignIn() = default;
    virtual void Initialize(const SignInConfiguration& configuration) = 0;
    virtual void SetDebugLogging(bool on) = 0;
    /// Makes this service the one later authentication goes through.
    virtual void Activate() = 0;
    /// Authenticates the local user; `done` is called once, on the main thread (and dropped if
    /// its owner is gone by then).
    virtual void Authenticate(engine::OwnedCall<bool> done) = 0;
    /// A one-time code for the backend, after a successful authentication.
    virtual std::string GetServerAuthCode() = 0;

    /// The platform's service, or null where there is none (desktop).
    static PlatformSignIn* Current();
    /// Installs the service (the phone build at start-up; tests).
    static void Set(std::unique_ptr<PlatformSignIn> service);
};

}  // namespace platform
