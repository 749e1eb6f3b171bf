/*
 * Runs coroutines in segments on behalf of components. Start resumes a routine at once; when it
 * awaits one of the wait types, await_suspend calls SuspendCurrent, which notes the handle and the
 * wait in the running entry, and control returns to Resume. Later passes resume the entries that
 * are due and then remove the finished ones. The wait types hold no scheduler, so they reach it
 * through a global set by the latest constructor.
 */
#include "engine/routine/Routine.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
RoutineScheduler* g_current = nullptr;
uint64_t g_waitSerial = 0;  // orders suspensions, so a pass never resumes what it suspended
}  // namespace

// One started routine. `root` owns the outermost coroutine frame, while `current` is the frame to
// resume next, which is an inner one while a nested routine waits.
struct RoutineScheduler::Entry {
    uint64_t id = 0;
    Ref<Component> owner;
    Routine root;
    std::coroutine_handle<> current;
    Wait wait;
    int64_t waitFrame = 0;
    uint64_t waitSerial = 0;
    bool stopped = false;
    bool running = false;
};

// The exception goes no further than the log. The routine then reaches its final suspend like a
// finished one, so a parent awaiting it carries on.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine failed: ") + e.what());
    } catch (...) {
        Log::Error("Routine failed with an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    // A self-move would otherwise destroy the frame and keep its dead handle. Emptying the source
    // leaves one owner, so the frame is destroyed once.
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

// Returning the inner handle runs the nested routine right away, in place of the parent. Its
// FinalAwaiter later returns `continuation`, which resumes the parent the same way.
std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(std::coroutine_handle<> parent) {
    routine.handle_.promise().continuation = parent;
    return routine.handle_;
}

namespace detail {
void SuspendCurrent(std::coroutine_handle<> h, Wait wait) {
    RoutineScheduler* s = g_current;
    if (!s || !s->running_) {
        Log::Error("A routine waited outside the routine scheduler (start it with StartCoroutine)");
        return;
    }
    auto* e = s->running_;
    // This is the innermost frame that waited, so the next Resume goes straight to it and not
    // through its parents.
    e->current = h;
    e->wait = std::move(wait);
    e->waitFrame = Time::frameCount;
    e->waitSerial = ++g_waitSerial;
}
}  // namespace detail

void WaitForSeconds::await_suspend(std::coroutine_handle<> h) {
    // The deadline is absolute: a wait of 1.5 begun at time 10 is due at 11.5.
    detail::SuspendCurrent(h, {Wait::Kind::GameSeconds, Time::time + seconds, {}});
}
void WaitForSecondsRealtime::await_suspend(std::coroutine_handle<> h) {
    detail::SuspendCurrent(h, {Wait::Kind::RealSeconds, Time::unscaledTime + seconds, {}});
}
void NextFrame::await_suspend(std::coroutine_handle<> h) {
    detail::SuspendCurrent(h, {Wait::Kind::NextFrame, 0, {}});
}
void EndOfFrame::await_suspend(std::coroutine_handle<> h) {
    detail::SuspendCurrent(h, {Wait::Kind::EndOfFrame, 0, {}});
}
void WaitUntil::await_suspend(std::coroutine_handle<> h) {
    detail::SuspendCurrent(h, {Wait::Kind::Until, 0, std::move(condition)});
}

RoutineScheduler::RoutineScheduler() {
    g_current = this;
}

RoutineScheduler::~RoutineScheduler() {
    Clear();
    // A scheduler constructed later may have taken the global over, and must keep it.
    if (g_current == this) g_current = nullptr;
}

RoutineScheduler& RoutineScheduler::Current() {
    return *g_current;
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    if (!routine.valid()) return {};
    if (!owner.gameObject().activeInHierarchy()) {
        Log::Warning("A routine cannot start on the inactive object \"" + owner.name() + "\"");
        return {};
    }
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->owner = &owner;
    // Copied before the move below, which empties the routine's handle.
    entry->current = routine.handle_;
    entry->root = std::move(routine);
    Entry& e = *entry;
    // Stored before the first segment runs, so a StopAll made from inside that segment finds it.
    // `e` stays valid if the vector grows, since only the pointers move.
    entries_.push_back(std::move(entry));
    Resume(e);
    return {e.id};
}

void RoutineScheduler::Resume(Entry& e) {
    // A running routine may start another, so Resume can nest; the outer entry is put back
    // afterwards for its own next wait.
    Entry* previous = running_;
    running_ = &e;
    e.running = true;
    // With kind None an entry is never due, so it resumes again only if its segment records a new
    // wait.
    e.wait = {};
    e.current.resume();
    e.running = false;
    running_ = previous;
}

// Only marks the entry, which lets a routine stop itself; Compact destroys it later. An unknown id
// changes nothing.
void RoutineScheduler::Stop(RoutineHandle handle) {
    for (auto& e : entries_)
        if (e->id == handle.id) e->stopped = true;
}

void RoutineScheduler::StopAll(const Component& owner) {
    for (auto& e : entries_)
        if (e->owner.get() == &owner) e->stopped = true;
}

bool RoutineScheduler::Due(const Entry& e) const {
    if (e.waitFrame >= Time::frameCount) return false;
    switch (e.wait.kind) {
        case Wait::Kind::GameSeconds:
            // The small margin absorbs rounding: a deadline of 11.5 counts as reached at
            // 11.4999995.
            return Time::time + 1e-6 >= e.wait.until;
        case Wait::Kind::RealSeconds:
            return Time::unscaledTime + 1e-6 >= e.wait.until;
        case Wait::Kind::NextFrame:
            return true;
        case Wait::Kind::Until:
            return !e.wait.condition || e.wait.condition();
        default:
            return false;
    }
}

void RoutineScheduler::Tick() {
    Pass(false);
}

void RoutineScheduler::TickEndOfFrame() {
    Pass(true);
}

void RoutineScheduler::Pass(bool endOfFrame) {
    // Waits recorded from here on get a higher serial, and the loop skips them.
    const uint64_t passStart = g_waitSerial;
    // Routines started during the pass are appended; they have already run their first segment.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *entries_[i];
        if (e.stopped || !e.owner || e.root.done() || e.waitSerial > passStart) continue;
        if (endOfFrame ? e.wait.kind == Wait::Kind::EndOfFrame : Due(e)) Resume(e);
    }
    Compact();
}

// Erasing an entry destroys its root frame and, with it, any nested routine, because the awaiter
// that owns the inner one lives in the outer frame.
void RoutineScheduler::Compact() {
    // A frame is destroyed only while suspended, never while its own segment runs.
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) {
        return !e->running && (e->stopped || !e->owner || e->root.done());
    });
}

void RoutineScheduler::Clear() {
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return !e->running; });
}

}  // namespace engine
