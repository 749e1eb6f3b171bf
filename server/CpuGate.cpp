/*
 * Hands out a fixed number of slots through Take and Give, under one mutex. Slot records its gate
 * in `held`, where Off finds it, gives the slot back for a wait, and queues again in resuming_,
 * served before starting_. Both must end on the thread that began them, since `held` is
 * thread-local.
 */
#include "server/CpuGate.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace server {
namespace {

// The gate whose slot this thread holds, for `Off` and for nested calls.
thread_local CpuGate* held = nullptr;

}  // namespace

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

CpuGate::CpuGate(int slots) : slots_(std::max(1, slots)), free_(slots_) {}

int CpuGate::InUse() {
    std::lock_guard lock(mutex_);
    return slots_ - free_;
}

std::size_t CpuGate::Queued() {
    std::lock_guard lock(mutex_);
    return resuming_.size() + starting_.size();
}

void CpuGate::Take(bool resuming) {
    std::unique_lock lock(mutex_);
    if (free_ > 0 && resuming_.empty() && (resuming || starting_.empty())) {
        --free_;
        return;
    }
    // Lives on this stack: Give takes the pointer off its queue before granting, so no queue
    // points here once the wait ends.
    Waiter self;
    (resuming ? resuming_ : starting_).push_back(&self);
    self.woken.wait(lock, [&] { return self.granted; });
}

// A freed slot goes straight to the next waiter, so only that one wakes.
void CpuGate::Give() {
    std::lock_guard lock(mutex_);
    std::deque<Waiter*>& queue = !resuming_.empty() ? resuming_ : starting_;
    if (queue.empty()) {
        ++free_;
        return;
    }
    Waiter* next = queue.front();
    queue.pop_front();
    next->granted = true;
    // Notified under the lock: once that is released, the waiter may return and destroy `woken`.
    next->woken.notify_one();
}

CpuGate::Slot::Slot(CpuGate& gate) {
    // Leaves taken_ null, so the inner Slot's destructor frees nothing.
    if (held) return;
    gate.Take(false);
    held = taken_ = &gate;
}

CpuGate::Slot::~Slot() {
    if (!taken_) return;
    held = nullptr;
    taken_->Give();
}

CpuGate::Off::Off() {
    if (!held) return;
    given_ = held;
    held = nullptr;
    given_->Give();
}

CpuGate::Off::~Off() {
    if (!given_) return;
    given_->Take(true);
    held = given_;
}

}  // namespace server
