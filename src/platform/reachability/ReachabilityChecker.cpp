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
    if (!j.is_object() || j.value("service", "") != "brambury-backend") return Status::Mismatch;
    if (httpStatus != 200 || j.value("status", "") != "ok") return Status::Error;
    if (!titleId.empty() && j.value("titleId", "") != titleId) return Status::Mismatch;
    return Status::Verified;
}

void ReachabilityChecker::Awake() {
    nextCheckAt_ = engine::Time::unscaledTime;  // check at once
}

void ReachabilityChecker::AddStatusChangedListener(engine::Component* owner, Handler handler) {
    listeners_.push_back({owner, std::move(handler)});
}

void ReachabilityChecker::ForceReverification() {
    Report(Status::PendingVerification);
    StartCheck();
}

void ReachabilityChecker::Update() {
    if (!checking_ && engine::Time::unscaledTime + 1e-9 >= nextCheckAt_) StartCheck();
}

void ReachabilityChecker::StartCheck() {
    checking_ = true;
    const uint64_t serial = ++checkSerial_;
    const std::string url = BackendClient::Instance().baseUrl();
    const std::string titleId = BackendClient::Instance().titleId();
    engine::Ref<ReachabilityChecker> self = this;
    auto work = [url, titleId, self, serial]() -> Reply {
        int status = 0;
        std::string body;
        if (!url.empty()) {
            auto transport = MakeHttpTransport(url, kProbeConnectTimeout, kProbeTimeout);
            HttpResponse r = transport->Send({"GET", "/health", {}, {}});
            status = r.status;
            body = std::move(r.body);
        }
        const Status verdict = Judge(status, body, titleId);
        return [self, serial, verdict] {
            ReachabilityChecker* c = self.get();
            if (!c || serial != c->checkSerial_) return;
            c->checking_ = false;
            c->Report(verdict);
        };
    };
    auto timeout = [self, serial]() -> Reply {
        return [self, serial] {
            ReachabilityChecker* c = self.get();
            if (!c || serial != c->checkSerial_) return;
            c->checking_ = false;
            c->Report(Status::Offline);
        };
    };
    ProbeQueue().Submit(std::move(work), std::move(timeout));
}

void ReachabilityChecker::Report(Status status) {
    nextCheckAt_ = engine::Time::unscaledTime +
                   (status == Status::Verified ? verifiedRecheckSeconds : recheckSeconds);
    if (status == status_) return;
    status_ = status;
    // A copy: a handler may add listeners.
    const auto listeners = listeners_;
    for (const auto& l : listeners)
        if (l.owner && l.handler) l.handler(status);
}

}  // namespace platform
