#include "platform/services/ServiceQueue.h"

#include <algorithm>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace platform {

namespace {
std::mutex g_queuesMutex;
std::vector<ServiceQueue*>& Queues() {
    static std::vector<ServiceQueue*> queues;
    return queues;
}

// Reply delays by service ("" for all); read and written on the main thread only.
std::map<std::string, double>& Delays() {
    static std::map<std::string, double> delays;
    return delays;
}
}  // namespace

void ServiceQueue::SetReplyDelay(const std::string& service, double seconds) {
    Delays()[service] = seconds > 0 ? seconds : 0;
}

void ServiceQueue::ClearReplyDelays() {
    Delays().clear();
}

double ServiceQueue::ReplyDelay(const std::string& service) {
    const auto& delays = Delays();
    if (auto it = delays.find(service); it != delays.end()) return it->second;
    if (auto it = delays.find(""); it != delays.end()) return it->second;
    return 0;
}

bool ServiceQueue::Due(const InFlight& f) {
    const double now = engine::Time::unscaledTime;
    // A clock that went back (a new engine) owes an old request nothing more.
    if (now < f.asked) return true;
    return f.frame < engine::Time::frameCount && now + 1e-9 >= f.due;
}

ServiceQueue::ServiceQueue(std::string name) : name_(std::move(name)) {
    worker_ = std::thread([this] { Run(); });
}

ServiceQueue::~ServiceQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool ServiceQueue::Deliverable(const InFlight& f) {
    engine::Engine* engine = engine::Engine::TryGet();
    return f.owner && engine && engine->sceneGeneration() == f.sceneGeneration;
}

void ServiceQueue::Submit(const engine::Object& owner, std::function<Reply()> work,
                          std::function<Reply()> onTimeout) {
    const double asked = engine::Time::unscaledTime;
    const double due = asked + ReplyDelay(name_);
    engine::Engine* engine = engine::Engine::TryGet();
    const uint64_t generation = engine ? engine->sceneGeneration() : 0;
    {
        std::lock_guard lock(mutex_);
        const uint64_t id = nextId_++;
        queue_.push_back({id, engine::Time::frameCount, std::move(work), onTimeout});
        inFlight_.push_back({id, engine::Time::frameCount, const_cast<engine::Object*>(&owner),
                             generation, asked, due, std::move(onTimeout)});
    }
    changed_.notify_all();
}

void ServiceQueue::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        Reply reply;
        try {
            reply = job.work();
        } catch (const std::exception& e) {
            const std::string what = e.what();
            reply = [what] { engine::Log::Error("A service request failed: " + what); };
        }
        const uint64_t id = job.id;
        // What the work holds goes before its result is handed over, not after.
        job = Job{};
        {
            std::lock_guard lock(mutex_);
            auto it = std::find(abandoned_.begin(), abandoned_.end(), id);
            if (it != abandoned_.end()) {
                abandoned_.erase(it);
            } else {
                done_.push_back({id, std::move(reply)});
            }
        }
        changed_.notify_all();
    }
}

void ServiceQueue::Deliver(bool lockstep) {
    std::vector<std::pair<InFlight, Reply>> ready;
    {
        std::unique_lock lock(mutex_);
        // A reply nobody can take any more holds nothing back: without this a held reply of a
        // destroyed owner or an unloaded scene kept every later reply waiting out its delay.
        // The work itself still runs; only its result is dropped.
        std::erase_if(inFlight_, [&](const InFlight& f) {
            if (Deliverable(f)) return false;
            auto it = std::find_if(done_.begin(), done_.end(),
                                   [&](const Done& d) { return d.id == f.id; });
            if (it != done_.end())
                done_.erase(it);
            else
                abandoned_.push_back(f.id);
            return true;
        });
        if (lockstep) {
            auto owed = [&] {
                // A request due by now still without a result.
                for (const auto& f : inFlight_) {
                    if (!Due(f)) return false;
                    const bool finished = std::any_of(done_.begin(), done_.end(),
                                                      [&](const Done& d) { return d.id == f.id; });
                    if (!finished) return true;
                }
                return false;
            };
            const auto deadline = std::chrono::steady_clock::now() + kLockstepBudget;
            while (owed()) {
                if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && owed()) {
                    // Give up on what is still owed: each gets its timeout reply, in order.
                    for (const auto& f : inFlight_) {
                        if (!Due(f)) break;
                        const bool finished =
                            std::any_of(done_.begin(), done_.end(),
                                        [&](const Done& d) { return d.id == f.id; });
                        if (finished) continue;
                        // Not started: it never will be. Running: its result is dropped.
                        if (std::erase_if(queue_, [&](const Job& j) { return j.id == f.id; }) == 0)
                            abandoned_.push_back(f.id);
                        done_.push_back({f.id, f.onTimeout ? f.onTimeout() : Reply{}});
                    }
                    std::sort(done_.begin(), done_.end(),
                              [](const Done& a, const Done& b) { return a.id < b.id; });
                    break;
                }
            }
        }
        // Hand over results in request order, stopping at the first one still running or held.
        while (!inFlight_.empty() && Due(inFlight_.front())) {
            const uint64_t id = inFlight_.front().id;
            auto it =
                std::find_if(done_.begin(), done_.end(), [&](const Done& d) { return d.id == id; });
            if (it == done_.end()) break;
            ready.push_back({inFlight_.front(), std::move(it->reply)});
            done_.erase(it);
            inFlight_.pop_front();
        }
    }
    // Checked as each runs: an earlier reply may unload the scene or end an owner.
    for (auto& [request, reply] : ready)
        if (reply && Deliverable(request)) reply();
    if (frameHook_) frameHook_();
}

bool ServiceQueue::Drain(std::chrono::milliseconds budget) {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + budget;
    return changed_.wait_until(lock, deadline, [&] {
        return queue_.empty() && abandoned_.empty() && done_.size() >= inFlight_.size();
    });
}

size_t ServiceQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return inFlight_.size();
}

void ServiceReplies::DeliverReplies() {
    std::vector<ServiceQueue*> queues;
    {
        std::lock_guard lock(g_queuesMutex);
        queues = Queues();
    }
    const bool lockstep = engine::Engine::Get().headless();
    for (ServiceQueue* q : queues)
        q->Deliver(lockstep);
}

void ServiceReplies::Add(ServiceQueue& queue) {
    std::lock_guard lock(g_queuesMutex);
    Queues().push_back(&queue);
}

void ServiceReplies::Remove(ServiceQueue& queue) {
    std::lock_guard lock(g_queuesMutex);
    std::erase(Queues(), &queue);
}

void ServiceReplies::Install(engine::Engine& engine) {
    if (!engine.GetSystem<ServiceReplies>())
        engine.AddSystem(engine::SystemSlot::Services, std::make_unique<ServiceReplies>());
}

}  // namespace platform
