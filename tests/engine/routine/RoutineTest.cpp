/*
 * Drives coroutine scheduling through whole frames stepped by a TestHarness. The Runner
 * component's routines append to a log between waits, so the log's contents after a given number
 * of steps show which segment ran and when. A routine's first segment runs inside StartCoroutine
 * itself; later ones need Step. Stopping is checked through the scheduler's Count or through
 * entries that stay absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

class Runner : public Component {
public:
    std::vector<std::string> log;

    Routine DeactivateThenWait() {
        log.push_back("segment 1");
        gameObject().SetActive(false);
        log.push_back("still running after deactivation");
        // The first wait after deactivation is where the routine is dropped, so the line after it
        // must not be logged.
        co_await NextFrame();
        log.push_back("never");
    }
    Routine GameWait(float s) {
        co_await WaitForSeconds(s);
        log.push_back("game");
    }
    Routine RealWait(float s) {
        co_await WaitForSecondsRealtime(s);
        log.push_back("real");
    }
    Routine Frames() {
        log.push_back("start");
        co_await NextFrame();
        // The frame number goes into the text, so a resume one frame early or late changes the log
        // entry.
        log.push_back("frame " + std::to_string(Time::frameCount));
        co_await EndOfFrame();
        log.push_back("end of frame " + std::to_string(Time::frameCount));
        // The lambda reads the flag through this, so a test can set it from outside between two
        // steps.
        co_await WaitUntil([this] { return ready; });
        log.push_back("ready at " + std::to_string(Time::frameCount));
    }
    Routine Inner() {
        log.push_back("inner");
        co_await NextFrame();
        log.push_back("inner done");
    }
    Routine Outer() {
        co_await Inner();
        log.push_back("outer done");
    }
    bool ready = false;
};

}  // namespace

TEST(Routines, ADeactivatedObjectsRoutineFinishesItsSegmentAndStopsAtTheNextWait) {
    TestHarness h;
    auto& r = h.Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.DeactivateThenWait());
    EXPECT_EQ(r.log, (std::vector<std::string>{"segment 1", "still running after deactivation"}));
    r.gameObject().SetActive(true);  // reactivation does not bring a stopped routine back
    h.Step(3);
    EXPECT_EQ(r.log.size(), 2u);
    EXPECT_EQ(h.engine().routines().Count(), 0u);
}

TEST(Routines, GameTimeWaitsFreezeAtTimeScaleZeroWhileRealTimeWaitsGoOn) {
    TestHarness h;
    auto& r = h.Create("R").AddComponent<Runner>();
    Time::timeScale = 0;
    r.StartCoroutine(r.GameWait(0.5f));
    r.StartCoroutine(r.RealWait(0.5f));
    // 29 frames are about 0.483 s, still short of the 0.5 s wait; the thirtieth completes it.
    h.Step(29);
    EXPECT_TRUE(r.log.empty());
    h.Step(1);  // 30 frames of 1/60 s of real time
    EXPECT_EQ(r.log, std::vector<std::string>{"real"});
    // Ten seconds of real frames at scale 0 add no game time, so the game wait still has its full
    // 0.5 s to go.
    h.Step(600);
    EXPECT_EQ(r.log, std::vector<std::string>{"real"});
    Time::timeScale = 1;
    h.Step(30);
    EXPECT_EQ(r.log, (std::vector<std::string>{"real", "game"}));
}

TEST(Routines, FrameEndOfFrameAndConditionWaits) {
    TestHarness h;
    auto& r = h.Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.Frames());  // before frame 1
    h.Step(1);
    EXPECT_EQ(r.log, (std::vector<std::string>{"start", "frame 1", "end of frame 1"}));
    h.Step(2);
    // Set after frame 3, so the condition is first true when frame 4 runs.
    r.ready = true;
    h.Step(1);
    EXPECT_EQ(r.log.back(), "ready at 4");
}

TEST(Routines, DestroyingTheOwnerStopsItsRoutines) {
    TestHarness h;
    auto& r = h.Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.GameWait(0.1f));
    Destroy(r.gameObject());
    h.Step(30);
    EXPECT_EQ(h.engine().routines().Count(), 0u);
}

TEST(Routines, AnAwaitedRoutineRunsNestedAndTheCallerGoesOnAfterIt) {
    TestHarness h;
    auto& r = h.Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.Outer());
    EXPECT_EQ(r.log, std::vector<std::string>{"inner"});
    // One step finishes Inner and carries on into Outer, with no extra frame between the two.
    h.Step(1);
    EXPECT_EQ(r.log, (std::vector<std::string>{"inner", "inner done", "outer done"}));
}

TEST(Routines, ARoutineMadeByOneComponentRunsOnAnother) {
    TestHarness h;
    auto& maker = h.Create("Maker").AddComponent<Runner>();
    auto& host = h.Create("Host").AddComponent<Runner>();
    host.StartCoroutine(maker.GameWait(0.1f));
    host.gameObject().SetActive(false);  // the host owns it now
    // 0.1 s is about 6 frames, so 30 would be ample for the wait to end if the routine still ran.
    // The maker stays active throughout; only the host's deactivation can have stopped it.
    h.Step(30);
    EXPECT_TRUE(maker.log.empty());
}
