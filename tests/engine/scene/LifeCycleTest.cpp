/*
 * Pins down the order of life-cycle calls and the frame in which each one happens. Recorder
 * components append a line per callback to one shared list, the tests step a TestHarness, and Take
 * hands back what was collected since the last clearing. Scenes come either from JSON, which needs
 * the component types registered by name, or from objects created in code. Since the list outlives
 * a test, a test that compares it whole clears it first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// Shared by the Recorders, the Spawner and the tests; the order of its entries is what the tests
// compare.
std::vector<std::string> g_calls;

// Records every life-cycle call as "<object>.<call>".
class Recorder : public Component {
public:
    // Left empty, the entries use the object's name. Set, it tells copies or reloaded objects
    // apart from an earlier one with the same name.
    std::string label;
    void Awake() override { g_calls.push_back(Label() + ".Awake"); }
    void OnEnable() override { g_calls.push_back(Label() + ".OnEnable"); }
    void Start() override { g_calls.push_back(Label() + ".Start"); }
    void Update() override { g_calls.push_back(Label() + ".Update"); }
    void OnDisable() override { g_calls.push_back(Label() + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(Label() + ".OnDestroy"); }
    std::string Label() const { return label.empty() ? name() : label; }
};

// Behaves as a Recorder; it is a type of its own so that it can be registered with an execution
// order of -10 and run before plain Recorders.
class EarlyRecorder : public Recorder {};

// Makes a new object with a Recorder during its own Start.
class Spawner : public Component {
public:
    void Start() override {
        g_calls.push_back("Spawner.Start");
        // The new component joins while the start pass is still going on, which is the case the
        // same-pass test needs.
        CreateGameObject("Spawned").AddComponent<Recorder>();
    }
};

struct Registration {
    Registration() {
        ComponentRegistry::Register<Recorder>("Recorder").Field("label", &Recorder::label);
        ComponentRegistry::Register<EarlyRecorder>("EarlyRecorder")
            .ExecutionOrder(-10)
            .Field("label", &Recorder::label);
        ComponentRegistry::Register<Spawner>("Spawner");
    }
};
// Constructed during static initialisation, so the names are known before a test loads JSON that
// uses them.
const Registration kRegistration;

// Returns the calls so far and empties the list, so that two Takes in a row compare separate
// stretches of calls.
std::vector<std::string> Take() {
    auto out = g_calls;
    g_calls.clear();
    return out;
}

}  // namespace

TEST(LifeCycle, SceneLoadRunsAwakeThenEnableThenStartInPassOrder) {
    TestHarness h;
    // Drops calls left in the list by an earlier test, since the first Take below is compared
    // whole.
    g_calls.clear();
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "A", "components": [{"type": "Recorder"}],
         "children": [{"name": "A1", "components": [{"type": "Recorder"}]}]},
        {"name": "B", "components": [{"type": "EarlyRecorder"}]},
        {"name": "Off", "active": false, "components": [{"type": "Recorder"}]}
    ]})"));
    // Creation and enabling before any frame: all creates first, then all enables; the early
    // type goes first in each pass.
    EXPECT_EQ(Take(), (std::vector<std::string>{"B.Awake", "A.Awake", "A1.Awake", "B.OnEnable",
                                                "A.OnEnable", "A1.OnEnable"}));
    // The whole start pass comes before the first Update: A1 has started before B updates.
    h.Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"B.Start", "A.Start", "A1.Start", "B.Update",
                                                "A.Update", "A1.Update"}));
    // The second argument lets the search return inactive objects; "Off" is still inactive here.
    GameObject* off = h.scene().Find("Off", true);
    ASSERT_NE(off, nullptr);
    // "Off" was loaded inactive and has had no call until now, not even Awake; its first
    // activation brings Awake and OnEnable at once, without a frame.
    off->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Off.Awake", "Off.OnEnable"}));
    h.Step();
    // Only Off still has a Start to run. In the update pass it then takes its place in scene
    // order, last, while B leads because of its execution order.
    EXPECT_EQ(Take(), (std::vector<std::string>{"Off.Start", "B.Update", "A.Update", "A1.Update",
                                                "Off.Update"}));
}

TEST(LifeCycle, InstantiateCreatesAndEnablesAtOnceAndStartsNextFrame) {
    TestHarness h;
    GameObject& tmpl = h.Create("Template");
    // Deactivated before the component is added, so the template's Recorder is never awakened and
    // its copy starts from the same state.
    tmpl.SetActive(false);
    tmpl.AddComponent<Recorder>().label = "copy";
    g_calls.clear();
    GameObject& copy = Instantiate(tmpl, {1, 2, 0}, Quat::identity());
    EXPECT_TRUE(Take().empty());  // the template was inactive, and so is its copy
    copy.SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"copy.Awake", "copy.OnEnable"}));
    // The position given to Instantiate was applied although the copy was inactive at the time.
    EXPECT_EQ(copy.transform().position(), (Vec3{1, 2, 0}));
    h.Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"copy.Start", "copy.Update"}));
}

TEST(LifeCycle, ComponentCreatedDuringStartStartsInTheSamePass) {
    TestHarness h;
    g_calls.clear();
    // The Spawner's Start is due in the next step, and the object it makes goes through Awake,
    // OnEnable, Start and Update within that same step.
    h.Create("S").AddComponent<Spawner>();
    h.Step();
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"Spawner.Start", "Spawned.Awake", "Spawned.OnEnable",
                                        "Spawned.Start", "Spawned.Update"}));
}

TEST(LifeCycle, ComponentEnabledDuringUpdateStartsNextFrame) {
    struct Enabler : Component {
        Recorder* target = nullptr;
        void Update() override {
            // The check makes the Enabler act once; in later frames the target is already enabled.
            if (target && !target->enabled()) target->setEnabled(true);
        }
    };
    TestHarness h;
    GameObject& go = h.Create("Late");
    auto& r = go.AddComponent<Recorder>();
    // The Recorder is awake and was enabled on being added; those calls are cleared below, leaving
    // only what the switch back on causes.
    r.setEnabled(false);
    h.Create("E").AddComponent<Enabler>().target = &r;
    g_calls.clear();
    h.Step();  // enabled during Update: enabled now, started next frame
    EXPECT_EQ(Take(), (std::vector<std::string>{"Late.OnEnable"}));
    h.Step();
    // No Late.Update appears in the frame that enabled it: Start has to come first, and that
    // frame's start pass was already over.
    EXPECT_EQ(Take(), (std::vector<std::string>{"Late.Start", "Late.Update"}));
}

TEST(LifeCycle, DestroyedObjectAnswersUntilEndOfFrame) {
    struct Killer : Component {
        Ref<GameObject> victim;
        bool sawAliveAfterDestroy = false;
        void Update() override {
            if (!victim) return;
            Destroy(*victim);
            // Read right after Destroy, in the same Update: the reference must still hold and the
            // object must still give its name.
            sawAliveAfterDestroy = static_cast<bool>(victim) && victim->name() == "Victim";
        }
    };
    TestHarness h;
    GameObject& victim = h.Create("Victim");
    victim.AddComponent<Recorder>();
    h.Create("Child", &victim.transform()).AddComponent<Recorder>();
    Ref<GameObject> ref = &victim;
    auto& killer = h.Create("K").AddComponent<Killer>();
    killer.victim = ref;
    h.Step();  // starts, then destroys
    EXPECT_TRUE(killer.sawAliveAfterDestroy);
    // By the end of the step the removal has happened, and the reference reads as empty.
    EXPECT_FALSE(ref);
    EXPECT_EQ(h.scene().Find("Child", true), nullptr);
    auto calls = Take();
    // The list is not cleared in this test, so only its last four calls are compared. Both
    // OnDisable calls come before the first OnDestroy, parent before child in each pair.
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Victim.OnDisable", "Child.OnDisable",
                                              "Victim.OnDestroy", "Child.OnDestroy"}));
}

TEST(LifeCycle, ReloadTearsDownEverythingAndKeepsTimeScale) {
    TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "A", "components": [{"type": "Recorder"}]}]})"));
    h.Step();
    Ref<GameObject> a = h.scene().Find("A");
    // A value other than 1, so that a reload which reset the scale would show.
    Time::timeScale = 0.5f;
    g_calls.clear();
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "A", "components": [{"type": "Recorder", "label": "new"}]}]})"));
    EXPECT_FALSE(a);
    // The old scene is torn down completely before the new one awakes. Both objects are called A;
    // the label "new" tells their entries apart.
    EXPECT_EQ(Take(), (std::vector<std::string>{"A.OnDisable", "A.OnDestroy", "new.Awake",
                                                "new.OnEnable"}));
    EXPECT_FLOAT_EQ(Time::timeScale, 0.5f);
}

TEST(LifeCycle, AThrowingComponentIsReportedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    TestHarness h;
    h.Create("Bad").AddComponent<Thrower>();
    h.Create("Good").AddComponent<Recorder>();
    g_calls.clear();
    h.Step();
    // Bad is created first and throws first, so Good's Update shows that the exception did not cut
    // the pass short.
    EXPECT_EQ(Take(), (std::vector<std::string>{"Good.Start", "Good.Update"}));
    EXPECT_TRUE(Log::RingContains("Update of"));
    EXPECT_TRUE(Log::RingContains("on \"Bad\" failed: boom"));
}

// A system is found once it is added, and never in another engine (one made where an old one
// was): the answers are kept between calls, so both would go wrong with a stale one.
TEST(EngineSystems, AreFoundFromTheirAddingOnAndOnlyInTheirEngine) {
    struct Marker : EngineSystem {};
    // Each round destroys its engine before the next is built, so the second may land at the same
    // address. Its first lookup must still give null rather than the Marker of round one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto h = std::make_unique<TestHarness>();
        // Asking before adding matters: an answer of "none" that was remembered must not hide the
        // system added next.
        EXPECT_EQ(h->engine().GetSystem<Marker>(), nullptr) << "asked before it is there";
        Marker& added =
            h->engine().AddSystem(SystemSlot::BuiltInPlayer, std::make_unique<Marker>());
        EXPECT_EQ(h->engine().GetSystem<Marker>(), &added);
        EXPECT_EQ(h->engine().GetSystem<Marker>(), &added) << "asked again";
    }
}

// Update reaches exactly the live components, in pass order (execution order, then scene order),
// after every kind of change between frames: the lists are kept, and only an activation or
// enabled flag of a component with a callback has them filtered again.
TEST(LifeCycle, UpdateReachesTheLiveComponentsAfterEveryChange) {
    // The change is a plain function pointer, so the lambdas capture nothing and get what they
    // need from the harness. The updates are those expected in the one frame after it.
    struct Case {
        const char* what;
        void (*change)(TestHarness&);
        std::vector<std::string> updates;
    };
    const Case cases[] = {
        {"nothing", [](TestHarness&) {}, {"E.Update", "A.Update", "B.Update", "C.Update"}},
        {"an object deactivated",
         [](TestHarness& h) {
             Scene& s = h.scene();
             s.Find("B")->SetActive(false);
         },
         {"E.Update", "A.Update", "C.Update"}},
        {"a parent deactivated",
         [](TestHarness& h) {
             Scene& s = h.scene();
             s.Find("Group")->SetActive(false);
         },
         {"E.Update", "A.Update"}},
        {"a component disabled",
         [](TestHarness& h) {
             Scene& s = h.scene();
             s.Find("A")->GetComponent<Recorder>()->setEnabled(false);
         },
         {"E.Update", "B.Update", "C.Update"}},
        {"disabled for a frame, then enabled",
         [](TestHarness& h) {
             h.scene().Find("B")->GetComponent<Recorder>()->setEnabled(false);
             // Runs a frame with B disabled, so that enabling it has to bring it back into a list
             // it had already left.
             h.Step();
             h.scene().Find("B")->GetComponent<Recorder>()->setEnabled(true);
             // Throws away the calls of the extra frame, which would otherwise be counted with the
             // frame under test.
             g_calls.clear();
         },
         {"E.Update", "A.Update", "B.Update", "C.Update"}},
        {"an object without callbacks hidden",
         [](TestHarness& h) {
             Scene& s = h.scene();
             s.Find("Plain")->SetActive(false);
         },
         {"E.Update", "A.Update", "B.Update", "C.Update"}},
        {"hidden and shown again",
         [](TestHarness& h) {
             Scene& s = h.scene();
             s.Find("A")->SetActive(false);
             // Needs the inactive search, because A was hidden on the line before.
             s.Find("A", true)->SetActive(true);
         },
         {"E.Update", "A.Update", "B.Update", "C.Update"}},
        {"the early one disabled, the later one moved first",
         [](TestHarness& h) {
             Scene& s = h.scene();
             s.Find("E")->GetComponent<Recorder>()->setEnabled(false);
             // Taken out of Group to the root level first, so that index 0 puts it ahead of A and
             // Group, giving C, A, B. With E disabled, scene order alone decides.
             s.Find("C")->transform().SetParent(nullptr);
             s.Find("C")->transform().SetSiblingIndex(0);
         },
         {"C.Update", "A.Update", "B.Update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHarness h;
        ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
            {"name": "A", "components": [{"type": "Recorder"}]},
            {"name": "Plain"},
            {"name": "Group", "children": [
                {"name": "B", "components": [{"type": "Recorder"}]},
                {"name": "C", "components": [{"type": "Recorder"}]}]},
            {"name": "E", "components": [{"type": "EarlyRecorder"}]}]})"));
        // Gets the Starts and some ordinary updates over, so the change meets lists already in
        // use.
        h.Step(2);
        g_calls.clear();
        c.change(h);
        h.Step();
        std::vector<std::string> updates;
        // The changes also cause OnEnable, OnDisable and the like; only the updates are compared.
        for (const std::string& call : Take())
            if (call.ends_with(".Update")) updates.push_back(call);
        EXPECT_EQ(updates, c.updates);
    }
}
