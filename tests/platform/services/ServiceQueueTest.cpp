// Replies of outside services: in request order, in lockstep when headless, and held back for a
// slow link.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Time.h"
#include "engine/testing/TestHarness.h"
#include "platform/services/ServiceQueue.h"

using platform::ServiceQueue;

namespace {

// A service of its own, registered with the reply pump of a headless engine.
class Service : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ServiceReplies::Install(h.engine());
        platform::ServiceReplies::Add(queue);
    }
    void TearDown() override {
        platform::ServiceReplies::Remove(queue);
        ServiceQueue::ClearReplyDelays();
    }
    // Asks the service now; the reply (of `owner`, by default the asker) records the frame it
    // arrived in.
    void Ask(ServiceQueue& q, std::vector<int64_t>& arrivals, engine::GameObject* owner = nullptr) {
        q.Submit(owner ? *owner : Asker(),
                 [&arrivals]() -> platform::Reply {
                     return [&arrivals] { arrivals.push_back(engine::Time::frameCount); };
                 },
                 {});
    }
    engine::GameObject& Asker() {
        engine::GameObject* asker = h.scene().Find("Asker");
        return asker ? *asker : h.Create("Asker");
    }
    engine::testing::TestHarness h;
    ServiceQueue queue{"backend"};
};

}  // namespace

TEST_F(Service, ARequestIsAnsweredInTheFirstFrameItsDelayHasPassed) {
    struct Case {
        double delay;
        int64_t frames;  // after the frame it was asked in
    };
    // Without a delay, the next frame (lockstep); with one, the first frame whose clock has
    // reached the request's time plus the delay.
    for (const Case& c : {Case{0, 1}, Case{0.4, 24}, Case{2, 120}}) {
        SCOPED_TRACE(c.delay);
        ServiceQueue::SetReplyDelay("", c.delay);
        h.Step(10);
        const int64_t asked = engine::Time::frameCount;
        std::vector<int64_t> arrivals;
        Ask(queue, arrivals);
        for (int i = 0; i < 200 && arrivals.empty(); ++i)
            h.Step();
        ASSERT_EQ(arrivals.size(), 1u);
        EXPECT_EQ(arrivals[0] - asked, c.frames);
    }
}

TEST_F(Service, HeldRepliesKeepTheirOrderAndADelayCanBeForOneServiceOnly) {
    ServiceQueue other{"reachability"};
    platform::ServiceReplies::Add(other);
    ServiceQueue::SetReplyDelay("backend", 1);
    std::vector<int64_t> backend, reachability;
    Ask(queue, backend);
    h.Step(30);
    Ask(queue, backend);
    Ask(other, reachability);
    h.Step(100);
    EXPECT_EQ(backend, (std::vector<int64_t>{60, 90}));
    EXPECT_EQ(reachability, std::vector<int64_t>{31}) << "no delay of its own, none for all";
    // "" reaches every service without one of its own.
    ServiceQueue::SetReplyDelay("", 0.5);
    reachability.clear();
    Ask(other, reachability);
    h.Step(40);
    EXPECT_EQ(reachability, std::vector<int64_t>{160});
    platform::ServiceReplies::Remove(other);
}

TEST_F(Service, AReplyWhoseOwnerIsGoneIsDroppedAndTheNextOneStillComes) {
    engine::GameObject& gone = h.Create("Gone");
    std::vector<int64_t> dropped, kept;
    ServiceQueue::SetReplyDelay("", 0.1);
    Ask(queue, dropped, &gone);
    Ask(queue, kept);
    engine::Destroy(gone);  // at the end of the next frame, before the replies
    h.Step(10);
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(Service, AHeldReplyNobodyCanTakeHoldsNoLaterReplyBack) {
    // A reply held for 10 s whose owner goes, or whose scene is unloaded, while a request of
    // the new owner follows it without a delay: the new one comes in the next frame, not after
    // the old one's 10 s.
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "scene unloaded" : "owner destroyed");
        engine::GameObject& old = h.Create("Old");
        std::vector<int64_t> dropped, kept;
        ServiceQueue::SetReplyDelay("", 10);
        Ask(queue, dropped, &old);
        h.Step(3);
        if (reload)
            ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Next", "objects": []})"));
        else
            engine::Destroy(old);
        h.Step();
        ServiceQueue::ClearReplyDelays();
        const int64_t asked = engine::Time::frameCount;
        Ask(queue, kept);
        h.Step(2);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0] - asked, 1);
        h.Step(700);
        EXPECT_TRUE(dropped.empty());
    }
}
