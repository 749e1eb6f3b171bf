#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace server {

/// The cores this process may run on (`taskset`, a container's CPU set), at least 1.
int UsableCores();

/// Caps the store calls running on the CPU at once, and lets the waiting ones in first come,
/// first served. With more lanes than cores, calls that all run at once share the cores in the
/// kernel's time slices and each takes as long as the slowest; taken in turn, most finish in
/// their own time. A call gives its slot up while it waits on the disk or the network (`Off`),
/// so a sync or a round trip holds no core's turn.
class CpuGate {
public:
    explicit CpuGate(int slots);
    CpuGate(const CpuGate&) = delete;
    CpuGate& operator=(const CpuGate&) = delete;

    int Slots() const { return slots_; }
    int InUse();           ///< slots held now
    std::size_t Queued();  ///< callers waiting for one

    /// Holds a slot of `gate` for its scope on this thread. A thread that already holds one
    /// (a store call inside another) takes no second.
    class Slot {
    public:
        explicit Slot(CpuGate& gate);
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        CpuGate* taken_ = nullptr;
    };

    /// Gives up this thread's slot, if it holds one, for a wait off the CPU; takes it back at
    /// the end of the scope ahead of calls that have not started yet.
    class Off {
    public:
        Off();
        ~Off();
        Off(const Off&) = delete;
        Off& operator=(const Off&) = delete;

    private:
        CpuGate* given_ = nullptr;
    };

private:
    struct Waiter {
        std::condition_variable woken;
        bool granted = false;
    };

    void Take(bool resuming);
    void Give();

    const int slots_;
    std::mutex mutex_;
    int free_;
    // Calls coming back from a wait are older than any that has not started: they go first.
    std::deque<Waiter*> resuming_;
    std::deque<Waiter*> starting_;
};

}  // namespace server
