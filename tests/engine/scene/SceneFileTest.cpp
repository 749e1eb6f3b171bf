/*
 * Covers the way from JSON files to live objects: reading fields and references, reporting
 * mistakes, finding and reparenting objects, loading prefabs as templates, and pooling or
 * destroying copies. Probe and Needy are registered under their names so that scene text and
 * fixture prefabs can use them. Tests that load prefabs build their harness from WithFixtures; the
 * others need no asset folder. Ref handles are used to see whether an object outlived a reload or
 * the end of a frame.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/EngineComponents.h"
#include "engine/pool/ObjectPool.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// Has a field of each kind these tests read from JSON: numbers, flag, text, vector, colour,
// references to an object and to a component, and a list.
class Probe : public Component {
public:
    float speed = 0;
    int count = 0;
    bool flag = false;
    std::string label;
    Vec3 offset;
    Color tint;
    Ref<GameObject> partner;
    // Refers to a component, though the file names an object: the loader takes the Probe on that
    // object, and its absence is an error.
    Ref<Probe> peer;
    std::vector<float> weights;
};

// Cannot do without its target and its sound.
class Needy : public Component {
public:
    Ref<GameObject> target;
    std::string sound;
};

// RequiredField differs from Field in that a file that leaves the value out, or gives null or an
// empty string, fails to load.
struct Registration {
    Registration() {
        RegisterEngineComponents();
        ComponentRegistry::Register<Needy>("Needy")
            .RequiredField("target", &Needy::target)
            .RequiredField("sound", &Needy::sound);
        ComponentRegistry::Register<Probe>("Probe")
            .Field("speed", &Probe::speed)
            .Field("count", &Probe::count)
            .Field("flag", &Probe::flag)
            .Field("label", &Probe::label)
            .Field("offset", &Probe::offset)
            .Field("tint", &Probe::tint)
            .Field("partner", &Probe::partner)
            .Field("peer", &Probe::peer)
            .Field("weights", &Probe::weights);
    }
};
// A static whose constructor runs before the tests, so the type names are known when the first
// scene is read.
const Registration kRegistration;

// For tests that load prefabs; their paths, such as "Prefabs/Pieces/a_sofa", are looked up under
// this folder.
EngineConfig WithFixtures() {
    EngineConfig c;
    c.assetsDir = BRAMBURY_TESTS_DIR "/engine/scene/data";
    return c;
}

}  // namespace

TEST(SceneFiles, FieldsAndReferencesAreRead) {
    TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "A", "position": [1, 2, 0], "rotation": 90, "scale": 2,
         "components": [{"type": "Probe", "speed": 1.5, "count": 3, "flag": true, "label": "x",
                         "offset": [1, 2], "tint": "#ff000080", "partner": "B/Child",
                         "peer": "B", "weights": [0.5, 1]}]},
        {"name": "B", "active": false, "components": [{"type": "Probe"}],
         "children": [{"name": "Child"}]}]})"));
    // The partner and peer of A point at objects listed after it, so references have to be
    // resolved once the objects exist.
    auto* p = h.scene().Find("A")->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->speed, 1.5f);
    EXPECT_EQ(p->count, 3);
    EXPECT_TRUE(p->flag);
    // Two numbers are enough for the vector; z stays 0.
    EXPECT_EQ(p->offset, (Vec3{1, 2, 0}));
    // The last two hex digits of the tint are alpha: 0x80 is 128, so 128 / 255, about 0.502.
    EXPECT_NEAR(p->tint.a, 128 / 255.0f, 1e-6f);
    ASSERT_TRUE(p->partner);
    EXPECT_EQ(p->partner->name(), "Child");  // inactive objects are found by references
    ASSERT_TRUE(p->peer);
    EXPECT_EQ(p->peer->name(), "B");
    EXPECT_EQ(p->weights, (std::vector<float>{0.5f, 1}));
    // The single number given as "rotation" is an angle in degrees about z.
    EXPECT_NEAR(h.scene().Find("A")->transform().eulerAngles().z, 90.0f, 1e-3f);
}

TEST(SceneFiles, MistakesNameTheFileAndTheJsonPath) {
    struct Case {
        const char* objects;
        const char* expected;
    };
    const Case cases[] = {
        {R"([{"name": "A", "components": [{"type": "Nope"}]}])",
         "<test>: /objects/0/components/0/type: unknown component type \"Nope\""},
        {R"([{"name": "A", "components": [{"type": "Probe", "sped": 1}]}])",
         "<test>: /objects/0/components/0/sped: Probe has no field \"sped\""},
        {R"([{"name": "A", "components": [{"type": "Probe", "speed": "fast"}]}])",
         "<test>: /objects/0/components/0/speed: expected a number, found a string"},
        {R"([{"name": "A", "components": [{"type": "Probe", "count": 1.5}]}])",
         "<test>: /objects/0/components/0/count: expected an integer, found 1.5"},
        {R"([{"name": "A", "children": [{"name": "B", "components": [
              {"type": "Probe", "partner": "Missing/Thing"}]}]}])",
         "<test>: /objects/0/children/0/components/0/partner: no object at path \"Missing/Thing\""},
        {R"([{"name": "A", "components": [{"type": "Probe", "peer": "B"}]}, {"name": "B"}])",
         "<test>: /objects/0/components/0/peer: object \"B\" has no Probe"},
        {R"([{"name": "A", "colour": 1}])", "<test>: /objects/0/colour: unknown object key"},
        {R"([{"components": []}])", "<test>: /objects/0/name: every object needs a \"name\""},
        {R"([{"name": "A", "layer": "Nowhere"}])", "<test>: /objects/0/layer: unknown layer"},
        {R"([{"name": "A", "components": [{"type": "Needy", "sound": "pop"}]}])",
         "<test>: /objects/0/components/0/target: Needy on \"A\" needs \"target\""},
        {R"([{"name": "A", "components": [{"type": "Needy", "target": null, "sound": "pop"}]}])",
         "<test>: /objects/0/components/0/target: Needy on \"A\" needs \"target\""},
        {R"([{"name": "A", "children": [{"name": "B", "components": [
              {"type": "Needy", "target": "A", "sound": ""}]}]}])",
         "<test>: /objects/0/children/0/components/0/sound: Needy on \"B\" needs \"sound\""},
    };
    for (const Case& c : cases) {
        TestHarness h;
        // Each case begins with a good scene in place, so that the failed load after it has
        // something it could have damaged.
        ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Good", "objects": [{"name": "Keep"}]})"));
        std::string error;
        // Splices the case's object list into a scene, so the JSON paths in the messages count
        // from that list.
        EXPECT_FALSE(h.LoadSceneJson(std::string(R"({"scene": "T", "objects": )") + c.objects + "}",
                                     &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(h.scene().Find("Keep"), nullptr)
            << "a broken file must leave the scene as it was";
    }
}

TEST(SceneFiles, ARequiredFieldSetInTheFileLoads) {
    TestHarness h;
    std::string error;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [{"name": "B"},
        {"name": "A", "components": [{"type": "Needy", "target": "B", "sound": "pop"}]}]})",
                                &error))
        << error;
    // Made by code, nothing checks it: only files are loaded with their requirements.
    EXPECT_NO_THROW(h.Create("C").AddComponent<Needy>());
}

TEST(SceneFiles, AMissingOrBrokenSceneFileIsAnErrorNotACrash) {
    TestHarness h;
    std::string error;
    EXPECT_FALSE(h.engine().LoadScene("/nonexistent/scene.json", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // Valid JSON, but an array where a scene object is expected. The error carries the name passed
    // in, as there is no file to take it from.
    EXPECT_FALSE(h.engine().LoadSceneFromJson(Json::array(), "x.json", &error));
    EXPECT_NE(error.find("x.json"), std::string::npos);
}

TEST(SceneFiles, FindingByNameTagAndPath) {
    TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "cat", "tag": "Player", "children": [
            {"name": "cat_dummy", "children": [
                {"name": "accessories", "children": [{"name": "flying"}]}]}]},
        {"name": "flying", "active": false},
        {"name": "cloud", "tag": "cloud"}, {"name": "cloud2", "tag": "cloud"}]})"));
    // Without a leading slash a path may start at any depth: cat_dummy is a child of cat, not a
    // root.
    GameObject* deep = h.scene().Find("cat_dummy/accessories/flying");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->parent()->name(), "accessories");
    EXPECT_EQ(GameObject::Find("flying"), deep);  // the inactive root one is skipped
    // With a leading slash the first name must be a root object, so the same cat_dummy is not
    // found, while the path from cat is.
    EXPECT_EQ(GameObject::Find("/cat_dummy/accessories"), nullptr);  // anchored at a root
    EXPECT_NE(GameObject::Find("/cat/cat_dummy"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Player")->name(), "cat");
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("cloud").size(), 2u);
}

TEST(SceneFiles, ReparentingKeepsTheWorldPose) {
    TestHarness h;
    GameObject& parent = h.Create("P");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setLocalScale({2, 2, 1});
    parent.transform().setRotation(Quat::Euler(0, 0, 90));
    GameObject& child = h.Create("C");
    child.transform().setPosition({3, 4, 0});
    // The world position (3, 4) must survive although the parent is moved, turned and scaled.
    // Relative to the parent it is (-7, 4); undoing the 90 degree turn gives (4, 7), and halving
    // for the scale gives a local position of (2, 3.5).
    child.transform().SetParent(&parent.transform());
    EXPECT_NEAR(child.transform().position().x, 3, 1e-4f);
    EXPECT_NEAR(child.transform().position().y, 4, 1e-4f);
    // Moving the parent by 10 along x carries the child from 3 to 13, which shows that it is
    // attached and not merely left in place.
    parent.transform().setPosition({20, 0, 0});
    EXPECT_NEAR(child.transform().position().x, 13, 1e-4f);
    child.transform().SetParent(nullptr);
    EXPECT_NEAR(child.transform().position().x, 13, 1e-4f);
    EXPECT_NEAR(child.transform().position().y, 4, 1e-4f);
}

TEST(Resources, LoadAllIsSortedByFileNameAndReportsBrokenFiles) {
    TestHarness h(WithFixtures());
    auto all = Resources::LoadAll("Prefabs/Pieces");
    ASSERT_EQ(all.size(), 2u);  // c_broken is reported and left out
    // The order follows the file names a_sofa and b_table, while name() gives the object's own
    // name.
    EXPECT_EQ(all[0]->name(), "sofa");
    EXPECT_EQ(all[1]->name(), "table");
    EXPECT_TRUE(Log::RingContains("c_broken.json: /components/0/speed: expected a number"));
    EXPECT_EQ(Resources::Load("Prefabs/Pieces/a_sofa"), all[0]);  // loaded once
    // A path that climbs out of the resource folder gives null.
    EXPECT_EQ(Resources::Load("../secrets"), nullptr);
}

TEST(Resources, PathsThatLeaveTheFolderAreRefusedEvenForALoadedFile) {
    TestHarness h(WithFixtures());
    // Loaded first on purpose: the refusals below must hold even when the file they lead to is
    // already in memory.
    ASSERT_NE(Resources::Load("Prefabs/Pieces/a_sofa"), nullptr);
    const std::string absolute = (Resources::Root() / "Prefabs/Pieces/a_sofa").string();
    // The second and third spellings lead to the same file inside the folder, yet are refused too:
    // the form of the path decides, not where it ends up.
    for (const std::string& path : {absolute, std::string("Prefabs/Pieces/../Pieces/a_sofa"),
                                    std::string("Prefabs//Pieces/a_sofa")}) {
        std::string error;
        EXPECT_EQ(Resources::Load(path, &error), nullptr) << path;
        EXPECT_NE(error.find("leaves the resource folder"), std::string::npos) << path;
    }
    EXPECT_TRUE(Resources::LoadAll(Resources::Root().string() + "/Prefabs/Pieces").empty());
}

TEST(Resources, InstantiateCopiesFieldsAndRedirectsInnerReferences) {
    TestHarness h(WithFixtures());
    const GameObject* table = Resources::Load("Prefabs/Pieces/b_table");
    ASSERT_NE(table, nullptr);
    // Two copies of one template, so a reference left pointing at the template or at the other
    // copy would be noticed.
    GameObject& a = Instantiate(*table, {5, 0, 0}, Quat::identity());
    GameObject& b = Instantiate(*table, {9, 0, 0}, Quat::identity());
    auto* pa = a.GetComponent<Probe>();
    EXPECT_FLOAT_EQ(pa->speed, 2);
    ASSERT_TRUE(pa->partner);
    // In the template the partner is an inner object; in the copy it must be the copy's own child.
    EXPECT_EQ(pa->partner.get(), &a.transform().GetChild(0)->gameObject());
    EXPECT_EQ(b.GetComponent<Probe>()->partner.get(), &b.transform().GetChild(0)->gameObject());
    // The child sits half a unit to the right of its root, so a copy placed at x = 5 has it at
    // 5.5.
    EXPECT_NEAR(pa->partner->transform().position().x, 5.5f, 1e-5f);
    EXPECT_TRUE(a.activeInHierarchy());
    // Templates survive a reload; instances do not.
    Ref<GameObject> ra = &a;
    // Ends the scene the copies live in. The template is not part of it, so loading it again gives
    // the same pointer.
    h.engine().LoadEmptyScene();
    EXPECT_FALSE(ra);
    EXPECT_EQ(Resources::Load("Prefabs/Pieces/b_table"), table);
}

TEST(ObjectPools, TakeUntilEmptyThenCopiesComeBackWhenTheirRoomIsDestroyed) {
    TestHarness h(WithFixtures());
    GameObject& poolObject = h.Create("ObjectPool");
    auto& pool = poolObject.AddComponent<ObjectPool>();
    // Makes both copies up front; Take then hands them out until none is free and gives null after
    // that.
    pool.Init(*Resources::Load("Prefabs/Pieces/a_sofa"), 2);
    EXPECT_EQ(pool.freeCount(), 2);
    GameObject& room = h.Create("Room");
    GameObject* first = pool.Take({1, 0, 0}, Quat::identity());
    GameObject* second = pool.Take({2, 0, 0}, Quat::identity());
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->activeInHierarchy());
    EXPECT_NE(first->GetComponent<PooledObject>(), nullptr);
    EXPECT_EQ(pool.Take({3, 0, 0}, Quat::identity()), nullptr);  // no growth unless asked
    // Moves the copies out of the pool's object and under the room, so that destroying the room
    // would take them along.
    first->transform().SetParent(&room.transform());
    second->transform().SetParent(&room.transform());
    // Handles rather than the raw pointers, since only a handle can tell whether its object is
    // still there.
    Ref<GameObject> r1 = first, r2 = second;
    Destroy(room);
    h.Step();
    ASSERT_TRUE(r1 && r2);  // moved out of the dying room by their disable handlers
    EXPECT_EQ(pool.freeCount(), 2);
    EXPECT_EQ(r1->parent(), &poolObject);
    EXPECT_FALSE(r1->activeSelf());
    // The copy taken first is also the first handed out again. The total stays 2: copies are
    // reused, not made anew.
    EXPECT_EQ(pool.Take({4, 0, 0}, Quat::identity()), r1.get());  // taken again, in order
    EXPECT_EQ(pool.totalCount(), 2);
}

TEST(ObjectPools, DeactivatingACopyReturnsIt) {
    TestHarness h(WithFixtures());
    auto& pool = h.Create("ObjectPool").AddComponent<ObjectPool>();
    pool.Init(*Resources::Load("Prefabs/Pieces/a_sofa"), 1);
    GameObject* copy = pool.Take({0, 0, 0}, Quat::identity());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pool.freeCount(), 0);
    // Deactivation alone gives the copy back, at once: the free count is read without a step
    // between.
    copy->SetActive(false);
    EXPECT_EQ(pool.freeCount(), 1);
}

TEST(Destroy, DelayedDestroyWaitsGameSeconds) {
    TestHarness h;
    GameObject& go = h.Create("Later");
    Ref<GameObject> ref = &go;
    Destroy(go, 0.5f);
    // At 1/60 s a frame, 29 frames make about 0.483 s of the 0.5 s delay, and the thirtieth
    // reaches it. Time scale is 1 here, so game and real seconds agree.
    h.Step(29);
    EXPECT_TRUE(ref);
    h.Step(1);
    EXPECT_FALSE(ref);
}

TEST(Destroy, AComponentAloneIsRemovedAtTheEndOfTheFrame) {
    TestHarness h;
    GameObject& go = h.Create("Host");
    auto& probe = go.AddComponent<Probe>();
    Ref<Probe> ref = &probe;
    Destroy(probe);
    // Destroy only marks the component; until the step ends the frame, the reference still holds.
    EXPECT_TRUE(ref);
    h.Step();
    EXPECT_FALSE(ref);
    // The object itself stays and can still be asked; only its Probe is gone.
    EXPECT_EQ(go.GetComponent<Probe>(), nullptr);
}
