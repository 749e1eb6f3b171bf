#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/AnimationEvents.h"
#include "engine/anim/AnimationTarget.h"
#include "engine/anim/Animator.h"
#include "engine/anim/StateBehaviourRegistry.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

std::vector<std::string> g_calls;

// Records "<label>.enter" / "<label>.exit" with the state's name checked against the label.
class RecordingBehaviour : public StateMachineBehaviour {
public:
    std::string label;
    void OnStateEnter(Animator&, const AnimatorStateInfo& state, int) override {
        g_calls.push_back(label + ".enter" + (state.IsName(label) ? "" : "(wrong state)"));
    }
    void OnStateExit(Animator&, const AnimatorStateInfo& state, int) override {
        g_calls.push_back(label + ".exit" + (state.IsName(label) ? "" : "(wrong state)"));
    }
};

// Records which object's animator advanced, in the order they advance.
class OrderRecorder : public StateMachineBehaviour {
public:
    void OnStateUpdate(Animator& animator, const AnimatorStateInfo&, int) override {
        g_calls.push_back(animator.gameObject().name());
    }
};

// Sets the door's bool in its Update of a chosen frame.
class Opener : public Component {
public:
    int openOnFrame = -1;
    void Update() override {
        if (Time::frameCount == openOnFrame) {
            g_calls.push_back("Opener.Update");
            GetComponent<Animator>()->SetBool("open", true);
        }
    }
};

// Receives the clips' "Ping" events.
class Pinger : public Component {
public:
    std::vector<int> pings;
    void Ping(int n) { pings.push_back(n); }
};

// Deactivates its own object from inside the animator's update.
class Hider : public Component {
public:
    int hides = 0;
    void Ping(int) {
        ++hides;
        gameObject().SetActive(false);
    }
};

class HidingBehaviour : public StateMachineBehaviour {
public:
    static inline int entered = 0;
    void OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) override {
        ++entered;
        animator.gameObject().SetActive(false);
    }
};

// Plays the crouch at a fixed normalised time every frame, as the launch controller does.
class Scrubber : public Component {
public:
    float at = 0;
    void Update() override { GetComponent<Animator>()->Play("crouch", 0, at); }
};

// Everything an animator hands to a renderer.
class FakeRenderer : public Component, public AnimationTarget {
public:
    std::vector<std::string> sprites;
    std::vector<Color> colors;
    std::vector<float> alphas;
    void SetAnimatedColor(Color c) override { colors.push_back(c); }
    void SetAnimatedAlpha(float a) override { alphas.push_back(a); }
    void SetAnimatedSprite(const std::string& s) override { sprites.push_back(s); }
};

struct Registration {
    Registration() {
        StateBehaviourRegistry::Register<RecordingBehaviour>("RecordingBehaviour")
            .Field("label", &RecordingBehaviour::label);
        ComponentRegistry::Register<Opener>("Opener").Field("openOnFrame", &Opener::openOnFrame);
        ComponentRegistry::Register<Pinger>("Pinger");
        ComponentRegistry::Register<Scrubber>("Scrubber").Field("at", &Scrubber::at);
        ComponentRegistry::Register<FakeRenderer>("FakeRenderer");
        AnimationEvents::Register<Pinger>("Ping", &Pinger::Ping);
        AnimationEvents::Register<Hider>("Ping", &Hider::Ping);
        StateBehaviourRegistry::Register<HidingBehaviour>("HidingBehaviour");
        StateBehaviourRegistry::Register<OrderRecorder>("OrderRecorder");
        ComponentRegistry::Register<Hider>("Hider");
    }
};
const Registration kRegistration;

EngineConfig FixtureAssets() {
    EngineConfig config;
    config.assetsDir = BRAMBURY_TESTS_DIR "/engine/anim/data";
    return config;
}

// One object "Thing" with an animator on `controller` and the given extra components.
std::string SceneWith(const std::string& controller, const std::string& extraComponents = "",
                      const std::string& animatorFields = "") {
    return R"({"scene": "T", "objects": [{"name": "Thing", "components": [
        {"type": "Animator", "controller": ")" +
           controller + "\"" + animatorFields + "}" + extraComponents +
           R"(], "children": [{"name": "body", "components": [{"type": "FakeRenderer"}]}]}]})";
}

Animator& AnimatorOf(TestHarness& h, const char* object = "Thing") {
    return *h.scene().Find(object)->GetComponent<Animator>();
}

std::vector<std::string> Take() {
    auto out = g_calls;
    g_calls.clear();
    return out;
}

}  // namespace

TEST(AnimatorStates, BoolSetInUpdateChangesStateInThatFramesAnimateStep) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(
        h.LoadSceneJson(SceneWith("AnimTest/door", R"(, {"type": "Opener", "openOnFrame": 3})")));
    g_calls.clear();
    h.Step();  // the default state is entered in the first animate step
    EXPECT_EQ(Take(), (std::vector<std::string>{"closed.enter"}));
    h.Step();
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(AnimatorOf(h).GetCurrentAnimatorStateInfo(0).IsName("closed"));

    h.Step();  // frame 3: Update sets the bool, the animate step of the same frame takes it
    EXPECT_EQ(Take(), (std::vector<std::string>{"Opener.Update", "closed.exit", "opened.enter"}));
    const AnimatorStateInfo info = AnimatorOf(h).GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("opened"));
    EXPECT_TRUE(info.IsName("Base Layer.opened"));
    EXPECT_EQ(info.nameHash, Animator::StringToHash("opened"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 0);
    EXPECT_FLOAT_EQ(info.length, 0.5f);
    EXPECT_FALSE(AnimatorOf(h).IsInTransition(0));

    // Set between frames (before the next animate step): taken in the next update.
    AnimatorOf(h).SetBool("open", false);
    h.Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"opened.exit", "closed.enter"}));
}

TEST(AnimatorStates, ATransitionTakenInAnUpdateWaitsForTheNextUpdateToAdvance) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/door")));
    h.Step();
    Animator& a = AnimatorOf(h);
    a.SetBool("open", true);
    h.Step(1, 0.25f);
    EXPECT_FLOAT_EQ(h.scene().Find("Thing")->transform().localPosition().x, 0);
    h.Step(1, 0.25f);  // half of the 0.5 s clip: x goes 0 → 2
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-5f);
    EXPECT_NEAR(h.scene().Find("Thing")->transform().localPosition().x, 1.0f, 1e-5f);
}

TEST(AnimatorStates, TriggerIsConsumedByTheTransitionThatTakesIt) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/slide")));
    Animator& a = AnimatorOf(h);
    a.Play("a");
    h.Step();
    a.SetTrigger("go");
    h.Step(5);  // a → b once; without the trigger b does not go back
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("b"));
    a.SetTrigger("go");
    h.Step();
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("a"));
    a.SetTrigger("go");
    a.ResetTrigger("go");
    h.Step(3);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("a"));
}

TEST(AnimatorStates, FloatConditionsCompareWithTheirThreshold) {
    struct Case {
        float pace;
        const char* state;
    };
    const Case cases[] = {{1.0f, "walk"}, {1.5f, "run"},  {0.7f, "run"},
                          {0.5f, "run"},  {0.2f, "walk"}, {3.0f, "run"}};
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/slide")));
    Animator& a = AnimatorOf(h);
    a.Play("walk");
    h.Step();
    for (const Case& c : cases) {
        a.SetFloat("pace", c.pace);
        h.Step();
        EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, c.state) << c.pace;
        EXPECT_FLOAT_EQ(a.GetFloat("pace"), c.pace);
    }
    a.SetBool("pace", true);  // wrong type: warned, ignored
    EXPECT_TRUE(Log::RingContains("SetBool on parameter \"pace\" of another type"));
}

TEST(AnimatorStates, ExitTimeTransitionsLeaveWhenTheirTimeIsReached) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/slide")));
    Animator& a = AnimatorOf(h);
    a.Play("intro");
    h.Step(1, 0.1f);  // enter at 0, advance to 0.2 of 0.5 s
    h.Step(2, 0.1f);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("intro"));
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.6f, 1e-5f);
    h.Step(2, 0.1f);  // reaches 1.0: leaves in that update
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("idle"));

    // A looping state with a fractional exit time leaves at the next pass over it once the
    // condition holds: the bool set at 0.7 waits for 1.5.
    a.Play("spin");
    h.Step(1, 0.25f);  // 0.25
    h.Step(2, 0.25f);  // 0.75, past this pass's 0.5
    a.SetBool("leave", true);
    h.Step(2, 0.25f);  // 1.25
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("spin"));
    h.Step(1, 0.25f);  // 1.5
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("idle"));
}

TEST(AnimatorTime, UnscaledAnimatorAdvancesAtTimeScaleZeroAndANormalOneDoesNot) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Game", "components": [{"type": "Animator", "controller": "AnimTest/slide"}]},
        {"name": "Dialog", "components": [{"type": "Animator", "controller": "AnimTest/slide",
                                           "updateMode": "UnscaledTime"}]}]})"));
    Time::timeScale = 0;
    h.Step(1, 0.25f);
    h.Step(1, 0.25f);
    EXPECT_FLOAT_EQ(AnimatorOf(h, "Game").GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
    EXPECT_FLOAT_EQ(h.scene().Find("Game")->transform().localPosition().x, 0);
    EXPECT_NEAR(AnimatorOf(h, "Dialog").GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-5f);
    EXPECT_NEAR(h.scene().Find("Dialog")->transform().localPosition().x, 5.0f, 1e-4f);

    // speed multiplies either clock.
    Time::timeScale = 1;
    AnimatorOf(h, "Game").speed = 2;
    h.Step(1, 0.25f);
    EXPECT_NEAR(AnimatorOf(h, "Game").GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-5f);
}

TEST(AnimatorPlay, PlayAtSpeedZeroScrubsToTheNormalisedTime) {
    struct Case {
        float at;
        float scaleX, scaleY;
    };
    const Case cases[] = {{0, 1, 1}, {0.25f, 1.05f, 0.9f}, {0.5f, 1.1f, 0.8f}, {1, 1.2f, 0.6f}};
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(
        SceneWith("AnimTest/slide", R"(, {"type": "Scrubber"})", R"(, "speed": 0)")));
    Animator& a = AnimatorOf(h);
    GameObject& thing = *h.scene().Find("Thing");
    g_calls.clear();
    for (const Case& c : cases) {
        thing.GetComponent<Scrubber>()->at = c.at;
        h.Step(3);
        const AnimatorStateInfo info = a.GetCurrentAnimatorStateInfo(0);
        EXPECT_TRUE(info.IsName("crouch")) << c.at;
        EXPECT_NEAR(info.normalizedTime, c.at, 1e-6f);
        EXPECT_NEAR(thing.transform().localScale().x, c.scaleX, 1e-5f) << c.at;
        EXPECT_NEAR(thing.transform().localScale().y, c.scaleY, 1e-5f) << c.at;
    }
    // Scrubbing the current state does not leave and re-enter it.
    EXPECT_EQ(Take(), (std::vector<std::string>{"crouch.enter"}));
}

TEST(AnimatorPlay, PlayEntersAnotherStateAndKeepsTheCurrentOnesTime) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/slide")));
    Animator& a = AnimatorOf(h);
    h.Step(1, 0.25f);
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-6f);
    a.Play("slide");  // current state, no time given: goes on
    h.Step(1, 0.25f);
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-6f);
    g_calls.clear();
    a.Play("Base Layer.crouch", -1, 0.5f);  // another state at a time: entered there
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("slide"));  // applied at the update
    h.Step(1, 0.25f);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("crouch"));
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f, 1e-6f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"crouch.enter"}));
    a.Play("nowhere");
    EXPECT_TRUE(Log::RingContains("no state"));
}

TEST(AnimatorEvents, AnEventCallsItsOperationOncePerPass) {
    struct Case {
        const char* state;
        float frameSeconds;
        int frames;
        size_t calls;
    };
    const Case cases[] = {
        {"loop_half", 0.25f, 2, 1},   // a frame lands exactly on it
        {"loop_half", 0.25f, 3, 1},   // and the next frame does not fire it again
        {"loop_half", 0.1f, 10, 1},   // frames stepping past it
        {"loop_half", 0.7f, 1, 1},    // one frame jumping over it
        {"loop_half", 0.25f, 12, 3},  // looping: once each loop
        {"loop_half", 2.5f, 1, 3},    // one long frame over three passes
        {"loop_zero", 0.25f, 8, 3},   // at the start: on entry, then at 1 and 2
        {"once_half", 0.25f, 12, 1},  // not looping: once
    };
    for (const Case& c : cases) {
        TestHarness h(FixtureAssets());
        ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/events", R"(, {"type": "Pinger"})")));
        AnimatorOf(h).Play(c.state);
        h.Step(c.frames, c.frameSeconds);
        const auto& pings = h.scene().Find("Thing")->GetComponent<Pinger>()->pings;
        EXPECT_EQ(pings.size(), c.calls) << c.state << " " << c.frameSeconds << " x" << c.frames;
        for (int p : pings)
            EXPECT_EQ(p, c.state == std::string("loop_zero") ? 0 : 7);
    }
}

TEST(AnimatorEvents, AnEventWithoutAReceiverWarnsOnce) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/events")));
    AnimatorOf(h).Play("loop_half");
    h.Step(12, 0.25f);
    EXPECT_EQ(Log::CountInRing("no component here handles animation event \"Ping\""), 1u);
}

TEST(AnimatorPose, TargetsHearColourAlphaAndSpriteFramesWhenTheyChange) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/fade")));
    Animator& a = AnimatorOf(h);
    auto& body = *h.scene().Find("Thing/body")->GetComponent<FakeRenderer>();
    // Frames of 0.03 s stay clear of the 0.1 s frame boundaries.
    h.Step(1, 0.03f);
    EXPECT_EQ(body.colors, (std::vector<Color>{Color::black()}));
    EXPECT_EQ(body.alphas, (std::vector<float>{0.5f}));
    EXPECT_EQ(body.sprites, (std::vector<std::string>{"Sprites/walk_0"}));
    h.Step(1, 0.03f);  // nothing changed: nothing handed over
    EXPECT_EQ(body.colors.size(), 1u);
    EXPECT_EQ(body.alphas.size(), 1u);
    EXPECT_EQ(body.sprites.size(), 1u);
    h.Step(9, 0.03f);  // to 0.33 s: frames 1, 2, then 0 again as the clip loops
    EXPECT_EQ(body.sprites, (std::vector<std::string>{"Sprites/walk_0", "Sprites/walk_1",
                                                      "Sprites/walk_2", "Sprites/walk_0"}));

    // A crossfade of 0.5 s: halfway through, values are halfway.
    a.SetBool("lit", true);
    h.Step(1, 0.05f);
    EXPECT_TRUE(a.IsInTransition(0));
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("lit"));
    h.Step(5, 0.05f);
    EXPECT_NEAR(h.scene().Find("Thing")->transform().localPosition().x, 2.0f, 1e-4f);
    EXPECT_NEAR(body.alphas.back(), 0.75f, 1e-4f);
    EXPECT_NEAR(body.colors.back().g, 0.5f, 1e-4f);
    h.Step(5, 0.05f);
    EXPECT_FALSE(a.IsInTransition(0));
    EXPECT_NEAR(h.scene().Find("Thing")->transform().localPosition().x, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(body.alphas.back(), 1.0f);
}

// The animator keeps the children its curves name between frames, yet a child renamed, replaced
// or moved away is looked up afresh the next frame.
TEST(AnimatorPose, ChildrenAreFoundAgainAfterRenamesAndMoves) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/fade")));
    GameObject& thing = *h.scene().Find("Thing");
    GameObject& first = *h.scene().Find("Thing/body");
    auto& firstBody = *first.GetComponent<FakeRenderer>();
    // Frames of 0.03 s; the sprite changes at 0.1, 0.2, 0.3 s.
    h.Step(1, 0.03f);
    ASSERT_EQ(firstBody.sprites, (std::vector<std::string>{"Sprites/walk_0"}));

    first.setName("gone");
    h.Step(4, 0.03f);  // past 0.1 s
    EXPECT_EQ(firstBody.sprites.size(), 1u) << "renamed away, it is no longer animated";
    EXPECT_TRUE(Log::RingContains("no child \"body\""));

    GameObject& second = h.Create("body", &thing.transform());
    auto& secondBody = second.AddComponent<FakeRenderer>();
    h.Step(4, 0.03f);  // past 0.2 s: the frame nobody was shown, then the next
    EXPECT_EQ(secondBody.sprites, (std::vector<std::string>{"Sprites/walk_1", "Sprites/walk_2"}));
    EXPECT_EQ(firstBody.sprites.size(), 1u);

    second.transform().SetParent(nullptr);
    first.setName("body");
    h.Step(4, 0.03f);  // past 0.3 s
    EXPECT_EQ(firstBody.sprites, (std::vector<std::string>{"Sprites/walk_0", "Sprites/walk_0"}));
    EXPECT_EQ(secondBody.sprites.size(), 2u) << "moved out from under the animator";
}

TEST(AnimatorLifeCycle, DisablingStartsOverInTheDefaultStateWithParametersSetMeanwhile) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(SceneWith("AnimTest/door")));
    Animator& a = AnimatorOf(h);
    a.SetBool("open", true);
    h.Step(2);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("opened"));
    GameObject& thing = *h.scene().Find("Thing");
    thing.SetActive(false);
    EXPECT_FALSE(a.GetBool("open"));  // reset to its default
    h.Step(3);                        // inactive: nothing advances
    a.SetBool("open", true);          // set while inactive: kept
    thing.SetActive(true);
    g_calls.clear();
    h.Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"closed.enter", "closed.exit", "opened.enter"}));
}

TEST(AnimatorLifeCycle, CallbacksMayDeactivateTheAnimatedObject) {
    TestHarness h(FixtureAssets());
    ASSERT_TRUE(h.LoadSceneJson(
        SceneWith("AnimTest/events", R"(, {"type": "Hider"}, {"type": "Pinger"})")));
    GameObject& thing = *h.scene().Find("Thing");
    Animator& a = AnimatorOf(h);
    a.Play("loop_half");
    h.Step(4, 0.25f);  // the event hides the object halfway through the first pass
    EXPECT_EQ(thing.GetComponent<Hider>()->hides, 1);
    EXPECT_FALSE(thing.activeSelf());
    // The Pinger after the Hider on the same object is disabled by then and hears nothing.
    EXPECT_TRUE(thing.GetComponent<Pinger>()->pings.empty());

    thing.SetActive(true);
    h.Step(4, 0.25f);  // started over in the default state: no events there
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("idle"));

    HidingBehaviour::entered = 0;
    a.Play("vanish");
    h.Step();
    EXPECT_EQ(HidingBehaviour::entered, 1);
    EXPECT_FALSE(thing.activeSelf());
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("idle"));  // reset once it returned
    thing.SetActive(true);
    h.Step(2);
    EXPECT_EQ(HidingBehaviour::entered, 1);
}

// Animators advance in scene order; the order is kept between frames, so every change of the
// scene that moves one (sibling order, a new parent, enabling, a new animator) must show in
// the next frame's order.
TEST(AnimatorSystemOrder, FollowsTheSceneAfterEveryChange) {
    struct Case {
        const char* what;
        void (*change)(TestHarness&);
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"unchanged", [](TestHarness&) {}, {"A", "B", "C"}},
        {"the last made the first sibling",
         [](TestHarness& h) { h.scene().Find("C")->transform().SetSiblingIndex(0); },
         {"C", "A", "B"}},
        {"the first moved under the last",
         [](TestHarness& h) {
             h.scene().Find("A")->transform().SetParent(&h.scene().Find("C")->transform());
         },
         {"B", "C", "A"}},
        {"the middle one disabled",
         [](TestHarness& h) { h.scene().Find("B")->GetComponent<Animator>()->setEnabled(false); },
         {"A", "C"}},
        {"an animator added before the others",
         [](TestHarness& h) {
             GameObject& early = h.Create("Early");
             early.transform().SetSiblingIndex(0);
             early.AddComponent<Animator>().controller = "AnimTest/order";
         },
         {"Early", "A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHarness h(FixtureAssets());
        ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
            {"name": "A", "components": [{"type": "Animator", "controller": "AnimTest/order"}]},
            {"name": "B", "components": [{"type": "Animator", "controller": "AnimTest/order"}]},
            {"name": "C", "components": [{"type": "Animator", "controller": "AnimTest/order"}]}
        ]})"));
        h.Step(2);
        g_calls.clear();
        h.Step();
        ASSERT_EQ(Take(), (std::vector<std::string>{"A", "B", "C"}));
        c.change(h);
        h.Step();
        EXPECT_EQ(Take(), c.order);
    }
}
