#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/OwnedCall.h"

namespace platform {

class ServiceQueue;
class HttpTransport;

/// Verifies that the backend can really be reached by asking its /health endpoint (off the main
/// thread), and reports every change of the outcome on the main thread. On its own it checks
/// every `recheckSeconds` of the engine's unscaled clock while not verified and every
/// `verifiedRecheckSeconds` while verified, so a connection lost during play is noticed.
class ReachabilityChecker : public engine::Component {
public:
    /// In this order, 0 to 4. Only Verified means the backend is reachable.
    enum class Status { Offline, PendingVerification, Error, Mismatch, Verified };
    static const char* StatusName(Status status);
    /// The first checker in the scene; null, with an error in the log, when there is none.
    static ReachabilityChecker* FindInScene();
    /// The log line of a status change its listeners write.
    static void LogStatusChange(Status status);

    float recheckSeconds = 5;
    float verifiedRecheckSeconds = 30;

    Status status() const { return status_; }
    /// `handler` hears every change while `owner` lives.
    void AddStatusChangedListener(const engine::Object& owner, std::function<void(Status)> handler);
    /// Reports PendingVerification now, then the outcome of a fresh check.
    void ForceReverification();

    void Awake() override;
    void Update() override;
    static void Register();

    /// The verdict on one /health answer (status 0 = no answer).
    static Status Judge(int httpStatus, const std::string& body, const std::string& titleId);

private:
    void StartCheck();
    /// The outcome of check `serial`.
    void Concluded(uint64_t serial, Status verdict);
    void Report(Status status);

    engine::OwnedCalls<Status> listeners_;
    Status status_ = Status::PendingVerification;
    bool checking_ = false;
    uint64_t checkSerial_ = 0;  // a forced check supersedes one in flight
    double nextCheckAt_ = 0;
};

}  // namespace platform
