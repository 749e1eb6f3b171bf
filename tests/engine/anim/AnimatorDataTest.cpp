/*
 * Checks animator controllers read from JSON, both the ones the game ships and small broken ones
 * written inline. The shipped ones are loaded directly to look up their states and parameters,
 * then run on objects in a harness, where a probe component receives the alpha that the clips
 * produce. Frames are stepped by hand, so state and alpha can be checked at known points. The
 * broken documents go straight to the parser, which must return null and say where the fault is. A
 * controller that can't be found must leave its animator harmlessly idle.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/AnimationTarget.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// Keeps the last alpha an animator handed over.
class AlphaProbe : public Component, public AnimationTarget {
public:
    // Outside the range of a real alpha, so a probe that was never called can't be mistaken for
    // one that was given 0.
    float alpha = -1;
    void SetAnimatedAlpha(float a) override { alpha = a; }
};

// Reads the base layer only. The name is empty while the animator has no controller.
std::string StateOf(const Animator& a) {
    const AnimatorStateInfo info = a.GetCurrentAnimatorStateInfo(0);
    return info.name;
}

}  // namespace

TEST(AnimatorData, TheGamesControllersLoad) {
    struct Case {
        const char* path;
        std::vector<std::string> states;
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {"Animators/dialog", {"hidden", "in", "out"}, {"enabled"}},
        {"Animators/loading_screen",
         {"shown", "fade_out", "hidden", "fade_in"},
         {"fade_in", "fade_out"}},
    };
    for (const Case& c : cases) {
        std::string error;
        // The lookups below return an index, negative when the name is unknown, which is why they
        // are compared with 0. The second Load must return the very same pointer, so controllers
        // are shared between animators and must not be changed through one of them.
        const AnimatorController* controller = AnimatorController::Load(c.path, &error);
        ASSERT_NE(controller, nullptr) << error;
        for (const auto& s : c.states)
            EXPECT_GE(controller->layers[0].FindState(s), 0) << s;
        for (const auto& p : c.parameters)
            EXPECT_GE(controller->FindParameter(p), 0) << p;
        EXPECT_EQ(AnimatorController::Load(c.path), controller);  // loaded once
    }
}

TEST(AnimatorData, DialogGoesInAndOutOnItsEnabledBool) {
    TestHarness h;
    GameObject& dialog = h.Create("Dialog");
    auto& probe = dialog.AddComponent<AlphaProbe>();
    Animator& a = dialog.AddComponent<Animator>();
    a.controller = "Animators/dialog";
    // With the time scale at 0 scaled time stands still, and the dialog would never leave its
    // hidden state.
    a.updateMode = AnimatorUpdateMode::UnscaledTime;
    Time::timeScale = 0;  // dialogs animate while the game is paused
    h.Step();
    EXPECT_EQ(StateOf(a), "hidden");
    EXPECT_FLOAT_EQ(probe.alpha, 0);
    a.SetBool("enabled", true);
    // Half a second, enough for the dialog to open fully: alpha and scale are both at their end
    // values of 1.
    h.Step(30);
    EXPECT_EQ(StateOf(a), "in");
    EXPECT_FLOAT_EQ(probe.alpha, 1);
    EXPECT_NEAR(dialog.transform().localScale().x, 1, 1e-5f);
    a.SetBool("enabled", false);
    h.Step(30);
    EXPECT_EQ(StateOf(a), "out");
    EXPECT_FLOAT_EQ(probe.alpha, 0);
}

TEST(AnimatorData, LoadingScreenFadesOutAndInByTriggerOrPlay) {
    TestHarness h;
    GameObject& screen = h.Create("LoadingScreen");
    auto& probe = screen.AddComponent<AlphaProbe>();
    Animator& a = screen.AddComponent<Animator>();
    a.controller = "Animators/loading_screen";
    h.Step();
    EXPECT_EQ(StateOf(a), "shown");
    a.SetTrigger("fade_out");
    // The first of the 15 steps takes the transition and shows the fade at its start. The other 14
    // advance a fade of 30 frames, which leaves the alpha at 1 - 14/30, about 0.533.
    h.Step(15);
    EXPECT_EQ(StateOf(a), "fade_out");
    EXPECT_NEAR(probe.alpha, 1 - 14.0f / 30, 1e-4f);
    // 35 steps since the trigger, past the end of the fade, so the controller has moved on to
    // hidden without being told to.
    h.Step(20);
    EXPECT_EQ(StateOf(a), "hidden");
    EXPECT_FLOAT_EQ(probe.alpha, 0);
    // Play enters the state directly, without the fade_in trigger, and the fade still leads on to
    // shown when it is over.
    a.Play("fade_in");
    h.Step(40);
    EXPECT_EQ(StateOf(a), "shown");
    EXPECT_FLOAT_EQ(probe.alpha, 1);
}

TEST(AnimatorData, BrokenControllersNameTheFileAndJsonPath) {
    struct Case {
        const char* doc;
        const char* where;
    };
    // Each document is valid JSON with a single fault, so the reported path can only mean that
    // one. The first transition has an exit time, for instance, so that its unknown target is all
    // that is wrong with it. In the key-order case the second key, at time 0 after one at time 1,
    // is the one named, hence keys/1.
    const Case cases[] = {
        {R"({"layers": []})", "<doc>: /layers:"},
        {R"({"layers": [{"states": [{"name": "a"}],
             "transitions": [{"from": "a", "to": "b", "hasExitTime": true}]}]})",
         "<doc>: /layers/0/transitions/0/to:"},
        {R"({"layers": [{"states": [{"name": "a"}, {"name": "b"}],
             "transitions": [{"from": "a", "to": "b"}]}]})",
         "<doc>: /layers/0/transitions/0: a transition needs a condition or an exit time"},
        {R"({"parameters": [{"name": "t", "type": "trigger"}],
             "layers": [{"states": [{"name": "a"}, {"name": "b"}],
             "transitions": [{"from": "a", "to": "b",
                              "conditions": [{"parameter": "t", "mode": "IfNot"}]}]}]})",
         "<doc>: /layers/0/transitions/0/conditions/0/mode:"},
        {R"({"clips": {"c": {"curves": [{"property": "wobble", "keys": [[0, 1]]}]}},
             "layers": [{"states": [{"name": "a", "clip": "c"}]}]})",
         "<doc>: /clips/c/curves/0/property: unknown property \"wobble\""},
        {R"({"clips": {"c": {"curves": [{"property": "alpha", "keys": [[1, 1], [0, 0]]}]}},
             "layers": [{"states": [{"name": "a", "clip": "c"}]}]})",
         "<doc>: /clips/c/curves/0/keys/1: keys must be in time order"},
        {R"({"layers": [{"states": [{"name": "a", "behaviours": [{"type": "Nobody"}]}]}]})",
         "<doc>: /layers/0/states/0/behaviours/0/type:"},
        {R"({"layers": [{"states": [{"name": "a", "clip": {"length": 1,
             "events": [{"time": 2, "operation": "Late"}]}}]}]})",
         "<doc>: /layers/0/states/0/clip/events/0: an event lies past the clip's end"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AnimatorController::FromJson(Json::parse(c.doc), "<doc>", &error), nullptr)
            << c.doc;
        // Only the start of the message is compared, so the wording after the path may change in
        // most cases without breaking the test.
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

TEST(AnimatorData, AMissingControllerIsAnErrorOnceAndTheAnimatorIdles) {
    TestHarness h;
    Animator& a = h.Create("X").AddComponent<Animator>();
    a.controller = "Animators/none_such";
    // Three frames but one error: the failed load must not be reported again on every update.
    h.Step(3);
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, "no animator controller \"Animators/none_such\""),
              1u);
    EXPECT_EQ(a.runtimeController(), nullptr);
    // The queries must still answer without a controller, so callers need not check for one first.
    EXPECT_FALSE(a.IsInTransition(0));
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).name.empty());
}
