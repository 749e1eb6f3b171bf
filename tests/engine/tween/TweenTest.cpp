/*
 * Plays tweens through the test harness frame by frame and checks completion, pausing, restarting
 * and what happens when a target or callback owner is destroyed; the easing curves are evaluated
 * directly. A tween is made on a transform, configured by chained calls and then advances as the
 * harness steps, with 60 steps to a second. Where a test steps one frame past the duration, the
 * exact frame of completion doesn't matter to it.
 */
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

TEST(Tweens, CompletionFiresOnceAtItsDuration) {
    TestHarness h;
    GameObject& go = h.Create("Cam");
    int completions = 0;
    int64_t completedAt = -1;
    Tweens::Move(go.transform(), {10, 0, 0}, 1.0f).SetEase(Ease::Linear).OnComplete(go, [&] {
        ++completions;
        completedAt = Time::frameCount;
    });
    h.Step(30);
    EXPECT_NEAR(go.transform().position().x, 5.0f, 1e-3f);
    h.Step(30);
    EXPECT_EQ(completions, 1);
    // Linear motion stood at 5 of 10 after 30 frames, so the one-second tween must end on frame
    // 60, not one later.
    EXPECT_EQ(completedAt, 60);
    EXPECT_FLOAT_EQ(go.transform().position().x, 10.0f);
    h.Step(60);
    EXPECT_EQ(completions, 1);
}

TEST(Tweens, EasingCurves) {
    struct Case {
        Ease ease;
        float t, expected;
    };
    // InOutQuad has two halves: 2 * t * t gives 0.125 at 0.25, and 1 - 2 * (1 - t) * (1 - t) gives
    // 0.875 at 0.75.
    for (const Case& c : {Case{Ease::Linear, 0.25f, 0.25f}, Case{Ease::InQuad, 0.5f, 0.25f},
                          Case{Ease::OutQuad, 0.5f, 0.75f}, Case{Ease::InOutQuad, 0.25f, 0.125f},
                          Case{Ease::InOutQuad, 0.75f, 0.875f}, Case{Ease::OutQuad, 1.0f, 1.0f}})
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-6f);
}

TEST(Tweens, RealTimeTweensRunWhilePausedAndGameTimeOnesWait) {
    TestHarness h;
    GameObject& a = h.Create("A");
    GameObject& b = h.Create("B");
    Time::timeScale = 0;
    Tweens::LocalMoveX(a.transform(), 1.0f, 0.5f).SetUpdate(true);
    Tweens::LocalMoveX(b.transform(), 1.0f, 0.5f);
    h.Step(31);
    EXPECT_FLOAT_EQ(a.transform().localPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(b.transform().localPosition().x, 0.0f);
}

TEST(Tweens, ChangeEndValueSnapsTheStartAndRestartPlaysAgain) {
    TestHarness h;
    GameObject& go = h.Create("Follower");
    Tween t =
        Tweens::Move(go.transform(), {2, 0, 0}, 0.5f).SetEase(Ease::Linear).SetAutoKill(false);
    h.Step(31);
    ASSERT_TRUE(t.IsComplete());
    ASSERT_TRUE(t.IsActive());  // kept after completion
    // The start becomes the place where the object now stands, (2, 0, 0), so only y moves: halfway
    // through it is 2 while x holds at 2. A start still at the origin would give x = 1.
    t.ChangeEndValue(Vec3{2, 4, 0}).Restart();
    h.Step(15);
    EXPECT_NEAR(go.transform().position().y, 2.0f, 1e-3f);
    EXPECT_NEAR(go.transform().position().x, 2.0f, 1e-3f);
}

TEST(Tweens, ATweenWhoseTargetIsDestroyedStopsSilently) {
    TestHarness h;
    GameObject& go = h.Create("Doomed");
    bool completed = false;
    GameObject& watcher = h.Create("Watcher");
    Tween t = Tweens::Move(go.transform(), {1, 0, 0}, 0.2f).OnComplete(watcher, [&] {
        completed = true;
    });
    Destroy(go);
    h.Step(30);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(t.IsActive());
}

TEST(Tweens, TwoTweensOnOnePropertyTheLaterWins) {
    TestHarness h;
    GameObject& go = h.Create("X");
    Tweens::LocalMoveX(go.transform(), 5.0f, 1.0f);
    Tweens::LocalMoveX(go.transform(), -5.0f, 1.0f);
    h.Step(61);
    EXPECT_FLOAT_EQ(go.transform().localPosition().x, -5.0f);
}

TEST(Tweens, CallbackSkippedWhenItsOwnerIsGone) {
    struct Owner : Component {};
    TestHarness h;
    GameObject& mover = h.Create("M");
    auto& owner = h.Create("O").AddComponent<Owner>();
    bool called = false;
    Tweens::Move(mover.transform(), {1, 0, 0}, 0.5f).OnComplete(owner, [&] { called = true; });
    // The mover survives, so its motion still runs to the end; only the callback depends on the
    // owner.
    Destroy(owner.gameObject());
    h.Step(60);
    EXPECT_FALSE(called);
    EXPECT_FLOAT_EQ(mover.transform().position().x, 1.0f);
}
