#pragma once
// Work for an outside service, done off the main thread in the order it was asked for, with the
// replies handed back to the main thread at the start of a frame (frame step 4).
//
// Headless runs are in lockstep: a request made in frame N is answered before frame N + 1 goes
// on. The pump waits for it, up to kLockstepBudget of wall time; past that the request's reply is
// its timeout reply (the request itself may still finish; its late result is dropped).
//
// A reply can be held back for a set time of the engine's unscaled clock (SetReplyDelay), per
// service or for all: a slow link, in lockstep runs that stay repeatable. A held reply is handed
// over in the first frame whose clock has passed its due time; lockstep then waits for it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/Engine.h"

namespace platform {

/// A main-thread continuation produced by work done on the service thread.
using Reply = std::function<void()>;

class ServiceQueue {
public:
    static constexpr std::chrono::milliseconds kLockstepBudget{5000};

    /// `name` is the service's, as SetReplyDelay knows it ("backend", "reachability").
    explicit ServiceQueue(std::string name);
    ~ServiceQueue();  ///< finishes the job in progress, drops the rest
    ServiceQueue(const ServiceQueue&) = delete;
    ServiceQueue& operator=(const ServiceQueue&) = delete;

    /// Queues `work` (run on the service thread; returns the reply to run on the main thread).
    /// `onTimeout` makes the reply used when a headless frame could not wait any longer. The
    /// reply belongs to `owner`: it is dropped when the owner is gone or the scene it was asked
    /// in has been unloaded (the work itself still runs).
    void Submit(const engine::Object& owner, std::function<Reply()> work,
                std::function<Reply()> onTimeout);

    /// Runs the replies that are ready, in request order. With `lockstep`, first waits for
    /// every request made before the current frame.
    void Deliver(bool lockstep);

    /// Waits up to `budget` for every queued request to finish (used before quitting);
    /// true when none is left.
    bool Drain(std::chrono::milliseconds budget);

    /// Requests queued or running.
    size_t Pending() const;

    /// Main-thread work of the service itself (its own timers), run by Deliver after the
    /// replies. Set once, before the first frame.
    void SetFrameHook(std::function<void()> hook) { frameHook_ = std::move(hook); }

    const std::string& name() const { return name_; }

    /// Holds every reply of the service `service` ("" = every service without a delay of its
    /// own) for `seconds` of the engine's unscaled clock after its request. 0 = none. Applies to
    /// requests made from now on.
    static void SetReplyDelay(const std::string& service, double seconds);
    /// Every delay back to 0.
    static void ClearReplyDelays();
    static double ReplyDelay(const std::string& service);

private:
    struct Job {
        uint64_t id;
        int64_t frame;
        std::function<Reply()> work;
        std::function<Reply()> onTimeout;
    };
    struct Done {
        uint64_t id;
        Reply reply;
    };
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::deque<Done> done_;
    std::vector<uint64_t> abandoned_;  // timed out: their late results are dropped
    struct InFlight {
        uint64_t id;
        int64_t frame;
        engine::Ref<engine::Object> owner;
        uint64_t sceneGeneration;
        double asked;  // engine unscaled time of the request
        double due;    // engine unscaled time from which the reply may be handed over
        std::function<Reply()> onTimeout;
    };
    /// The request may be answered this frame (made in an earlier one, due by now).
    static bool Due(const InFlight& f);
    /// Its owner and its scene are still there.
    static bool Deliverable(const InFlight& f);
    std::deque<InFlight> inFlight_;  // submitted and not yet delivered, in order
    std::string name_;
    std::function<void()> frameHook_;
    uint64_t nextId_ = 1;
    bool stopping_ = false;
    std::thread worker_;
};

/// Sets a reply delay for as long as it lives (tests), then clears every delay.
class ScopedReplyDelay {
public:
    ScopedReplyDelay(const std::string& service, double seconds) {
        ServiceQueue::SetReplyDelay(service, seconds);
    }
    ~ScopedReplyDelay() { ServiceQueue::ClearReplyDelays(); }
    ScopedReplyDelay(const ScopedReplyDelay&) = delete;
    ScopedReplyDelay& operator=(const ScopedReplyDelay&) = delete;
};

/// The engine system that hands every service's replies to the main thread.
class ServiceReplies : public engine::EngineSystem {
public:
    void DeliverReplies() override;
    /// Services register their queues (process-wide, they outlive engines).
    static void Add(ServiceQueue& queue);
    static void Remove(ServiceQueue& queue);
    /// Installs the pump into an engine (the game, and tests that talk to a backend).
    static void Install(engine::Engine& engine);
};

}  // namespace platform
