/*
 * Probes the backend on a timer and tells listeners when the verdict changes. Update starts a
 * check when one is due, StartCheck sends the request on a ServiceQueue worker, and Judge turns
 * the answer into a status there. The reply returns to the main thread as Concluded, which drops
 * outdated checks and passes the rest to Report. Report sets the time of the next check, so the
 * cycle goes on from each outcome.
 */
#include "platform/reachability/ReachabilityChecker.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/HttpTransport.h"
#include "platform/services/ServiceQueue.h"

namespace platform {

namespace {
constexpr std::chrono::milliseconds kProbeConnectTimeout{2000};
constexpr std::chrono::milliseconds kProbeTimeout{3000};

// One probe thread for the process: a checker torn down with its scene never waits for it.
ServiceQueue& ProbeQueue() {
    // The initializer runs once, at the first check, so the queue is added to ServiceReplies a
    // single time. Being on that list is what gets its replies delivered.
    static ServiceQueue* queue = [] {
        static ServiceQueue q("reachability");
        ServiceReplies::Add(q);
        return &q;
    }();
    return *queue;
}
}  // namespace

const char* ReachabilityChecker::StatusName(Status status) {
    switch (status) {
        case Status::Offline:
            return "Offline";
        case Status::PendingVerification:
            return "PendingVerification";
        case Status::Error:
            return "Error";
        case Status::Mismatch:
            return "Mismatch";
        case Status::Verified:
            return "Verified";
    }
    return "Unknown";
}

ReachabilityChecker* ReachabilityChecker::FindInScene() {
    auto* found = engine::GameObject::FindObjectOfType<ReachabilityChecker>();
    if (!found)
        engine::Log::Error("No reachability checker is set up and none can be found in the scene");
    return found;
}

void ReachabilityChecker::LogStatusChange(Status status) {
    engine::Log::Info(std::string("STATUS MUDOU ------------------> ") + StatusName(status));
}

void ReachabilityChecker::Register() {
    engine::ComponentRegistry::Register<ReachabilityChecker>("ReachabilityChecker")
        .Field("recheckSeconds", &ReachabilityChecker::recheckSeconds)
        .Field("verifiedRecheckSeconds", &ReachabilityChecker::verifiedRecheckSeconds);
}

ReachabilityChecker::Status ReachabilityChecker::Judge(int httpStatus, const std::string& body,
                                                       const std::string& titleId) {
    if (httpStatus == 0) return Status::Offline;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(body);
    } catch (const std::exception&) {
        return Status::Mismatch;  // a captive portal, a proxy page, another server
    }
    // Identity comes before health: a 500 from some other server is a Mismatch, while a 503 from
    // the right service is an Error.
    if (!j.is_object() || j.value("service", "") != "brambury-backend") return Status::Mismatch;
    if (httpStatus != 200 || j.value("status", "") != "ok") return Status::Error;
    // An empty titleId skips this comparison, so any title is accepted.
    if (!titleId.empty() && j.value("titleId", "") != titleId) return Status::Mismatch;
    return Status::Verified;
}

void ReachabilityChecker::Awake() {
    nextCheckAt_ = engine::Time::unscaledTime;  // check at once
}

void ReachabilityChecker::AddStatusChangedListener(const engine::Object& owner,
                                                   std::function<void(Status)> handler) {
    listeners_.AddListener(owner, std::move(handler));
}

void ReachabilityChecker::ForceReverification() {
    // Reported first, so listeners hear of the pending state before the outcome. StartCheck then
    // runs even with a check in flight, whose serial becomes outdated.
    Report(Status::PendingVerification);
    StartCheck();
}

void ReachabilityChecker::Update() {
    // The small tolerance keeps rounding in the clock sums from pushing a due check to the next
    // frame.
    if (!checking_ && engine::Time::unscaledTime + 1e-9 >= nextCheckAt_) StartCheck();
}

void ReachabilityChecker::StartCheck() {
    checking_ = true;
    const uint64_t serial = ++checkSerial_;
    // Both values are copied here, so the worker does not go to BackendClient itself.
    const std::string url = BackendClient::Instance().baseUrl();
    const std::string titleId = BackendClient::Instance().titleId();
    // The worker only carries the this pointer along and calls the static Judge; members are
    // touched in the reply, which the queue drops once the owner is gone.
    auto work = [this, url, titleId, serial]() -> Reply {
        int status = 0;
        std::string body;
        // Without a base URL nothing is sent, and status 0 is judged Offline.
        if (!url.empty()) {
            auto transport = MakeHttpTransport(url, kProbeConnectTimeout, kProbeTimeout);
            HttpResponse r = transport->Send({"GET", "/health", {}, {}, {}});
            status = r.status;
            body = std::move(r.body);
        }
        const Status verdict = Judge(status, body, titleId);
        // Runs on the main thread, only while this checker is there.
        return [this, serial, verdict] { Concluded(serial, verdict); };
    };
    // Used when a lockstep delivery gives up waiting for the probe. It concludes the check, which
    // clears checking_ and lets Update start another.
    auto timeout = [this, serial]() -> Reply {
        return [this, serial] { Concluded(serial, Status::Offline); };
    };
    ProbeQueue().Submit(*this, std::move(work), std::move(timeout));
}

void ReachabilityChecker::Concluded(uint64_t serial, Status verdict) {
    // If check 3 is in flight when a forced one starts as 4, the result of 3 is dropped and
    // checking_ stays set until 4 concludes.
    if (serial != checkSerial_) return;  // a forced check superseded this one
    checking_ = false;
    Report(verdict);
}

void ReachabilityChecker::Report(Status status) {
    // Moved on even when the status is unchanged, or Update would check again at once. With the
    // default intervals, an outcome at 100 s sets the next check for 130 s if Verified and 105 s
    // otherwise.
    nextCheckAt_ = engine::Time::unscaledTime +
                   (status == Status::Verified ? verifiedRecheckSeconds : recheckSeconds);
    if (status == status_) return;
    // Set before the listeners run, so one that reads status() sees the new value.
    status_ = status;
    listeners_.Invoke(status);
}

}  // namespace platform
