// The gate in front of the store's CPU work: never more calls inside than slots, waiting calls
// let in in the order they came, and a call back from a wait on the disk or the network ahead
// of those that have not started.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "server/CpuGate.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

struct Entries {
    std::mutex mutex;
    std::vector<std::string> order;
    void Add(const std::string& who) {
        std::lock_guard lock(mutex);
        order.push_back(who);
    }
    std::vector<std::string> Get() {
        std::lock_guard lock(mutex);
        return order;
    }
};

TEST(CpuGateTest, WaitingCallsGoInTheOrderTheyCameAndOneBackFromAWaitGoesFirst) {
    server::CpuGate gate(1);
    Entries entries;
    std::atomic<bool> leaveWait{false};
    std::atomic<bool> releaseFirst{false};

    // "first" holds the slot, then waits off the CPU: "second" gets in meanwhile.
    std::thread first([&] {
        server::CpuGate::Slot slot(gate);
        entries.Add("first");
        {
            server::CpuGate::Off waiting;
            while (!leaveWait)
                std::this_thread::yield();
        }
        entries.Add("first again");
    });
    ASSERT_TRUE(Eventually([&] { return entries.Get().size() == 1; }));
    std::thread second([&] {
        server::CpuGate::Slot slot(gate);
        entries.Add("second");
        while (!releaseFirst)
            std::this_thread::yield();
    });
    ASSERT_TRUE(Eventually([&] { return entries.Get().size() == 2; }));
    // Two newcomers queue behind "second", in the order they came.
    std::vector<std::thread> later;
    for (const char* name : {"third", "fourth"}) {
        const std::size_t queued = gate.Queued();
        later.emplace_back([&, name] {
            server::CpuGate::Slot slot(gate);
            entries.Add(name);
        });
        ASSERT_TRUE(Eventually([&] { return gate.Queued() == queued + 1; }));
    }
    leaveWait = true;  // "first" comes back while "second" still holds the slot
    ASSERT_TRUE(Eventually([&] { return gate.Queued() == 3; }));
    EXPECT_EQ(gate.InUse(), 1);
    releaseFirst = true;
    first.join();
    second.join();
    for (auto& t : later)
        t.join();
    EXPECT_EQ(entries.Get(),
              (std::vector<std::string>{"first", "second", "first again", "third", "fourth"}));
    EXPECT_EQ(gate.InUse(), 0);
    EXPECT_EQ(gate.Queued(), 0u);
}

TEST(CpuGateTest, NeverMoreInsideThanSlotsAndEverySlotComesBack) {
    for (const int slots : {1, 3}) {
        server::CpuGate gate(slots);
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    try {
                        server::CpuGate::Slot slot(gate);
                        server::CpuGate::Slot nested(gate);  // a call inside a call takes none
                        const int now = ++inside;
                        int seen = most.load();
                        while (now > seen && !most.compare_exchange_weak(seen, now)) {
                        }
                        if (i % 3 == 0) {
                            --inside;
                            { server::CpuGate::Off waiting; }
                            ++inside;
                        }
                        --inside;
                        if ((i + t) % 5 == 0) throw std::runtime_error("refused");
                    } catch (const std::runtime_error&) {
                    }
                }
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_LE(most.load(), slots) << slots;
        EXPECT_GE(most.load(), 1) << slots;
        EXPECT_EQ(gate.InUse(), 0) << slots;
    }
}

TEST(CpuGateTest, WaitingOffTheCpuWithoutASlotChangesNothing) {
    server::CpuGate gate(1);
    {
        server::CpuGate::Off waiting;
        EXPECT_EQ(gate.InUse(), 0);
    }
    EXPECT_EQ(gate.InUse(), 0);
    server::CpuGate::Slot slot(gate);
    EXPECT_EQ(gate.InUse(), 1);
}

}  // namespace
}  // namespace servertest
