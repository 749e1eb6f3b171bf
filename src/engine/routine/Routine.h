#pragma once
// Routines: timed sequences written as C++20 coroutines.
//
//   engine::Routine DeathRoutine() {
//       co_await engine::WaitForSeconds(1.0f);   // game seconds: frozen at time scale 0
//       ...
//   }
//   someComponent.StartCoroutine(DeathRoutine());
//
// Starting a routine runs it at once up to its first wait. The scheduler resumes due routines
// once a frame, in the order they were started. A wait never completes in the frame it began,
// except EndOfFrame. `co_await OtherRoutine()` runs the other routine inside this one and goes
// on when it ends.
//
// A coroutine lambda with captures dangles once the lambda dies: write routines as member
// functions, or free functions taking their arguments by value.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Component;

class Routine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                if (auto c = h.promise().continuation) return c;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }

    /// Awaiting a routine runs it nested: the caller goes on when it has finished.
    struct NestedAwaiter;
    NestedAwaiter operator co_await() &&;

private:
    friend class RoutineScheduler;
    std::coroutine_handle<promise_type> handle_;
};

struct Routine::NestedAwaiter {
    Routine routine;
    bool await_ready() const { return routine.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent);
    void await_resume() {}
};
inline Routine::NestedAwaiter Routine::operator co_await() && {
    return NestedAwaiter{std::move(*this)};
}

/// Identifies one started routine, for StopCoroutine.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

/// What a suspended routine waits for.
struct Wait {
    enum class Kind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame, Until };
    Kind kind = Kind::None;
    double until = 0;  // game or real time to reach
    std::function<bool()> condition;
};

namespace detail {
void SuspendCurrent(std::coroutine_handle<> h, Wait wait);
}

/// Waits this many game seconds (scaled time; nothing passes at time scale 0).
struct WaitForSeconds {
    float seconds;
    explicit WaitForSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

/// Waits this many seconds of unscaled time (goes on while the game is paused).
struct WaitForSecondsRealtime {
    float seconds;
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

/// Resumes in the next frame's routine pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

/// Resumes at the end of this frame, after rendering and before the destroy pass.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

/// Resumes once the condition holds; it is tested once a frame, from the next frame on.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

/// Runs routines for the frame driver. One per engine.
class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();

    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(RoutineHandle handle);
    /// Marks every routine of the owner stopped; each stops at its next wait.
    void StopAll(const Component& owner);
    /// Resumes routines due this frame (frame step 5), in start order.
    void Tick();
    /// Resumes routines waiting for the end of the frame (frame step 9).
    void TickEndOfFrame();
    /// Drops every routine (scene unload). Safe only outside a routine.
    void Clear();
    size_t Count() const { return entries_.size(); }

    /// The scheduler of the running engine.
    static RoutineScheduler& Current();

private:
    struct Entry;
    friend void detail::SuspendCurrent(std::coroutine_handle<> h, Wait wait);
    void Resume(Entry& e);
    /// Resumes what is due: end-of-frame waits, or all the others.
    void Pass(bool endOfFrame);
    void Compact();
    bool Due(const Entry& e) const;

    std::vector<std::unique_ptr<Entry>> entries_;
    Entry* running_ = nullptr;
    uint64_t nextId_ = 1;
};

}  // namespace engine
