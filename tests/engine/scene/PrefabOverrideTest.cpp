/*
 * Loads scenes that place a prefab and change objects inside it through "overrides" keyed by child
 * path. SceneWith wraps the text of one instance into a complete scene, and the harness reads the
 * prefab from the fixture folder set by WithFixtures. One test checks the values and references
 * that result, the other the error text for malformed overrides.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/EngineComponents.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// Carries a plain value and an object reference, the two kinds of field whose fate inside an
// instance is checked.
class OverrideProbe : public Component {
public:
    float speed = 0;
    Ref<GameObject> partner;
};

struct Registration {
    Registration() {
        RegisterEngineComponents();
        ComponentRegistry::Register<OverrideProbe>("OverrideProbe")
            .Field("speed", &OverrideProbe::speed)
            .Field("partner", &OverrideProbe::partner);
    }
};
const Registration kRegistration;

// Points the engine's assets at the test data, so that "Prefabs/Nested/cat" is looked up there.
EngineConfig WithFixtures() {
    EngineConfig c;
    c.assetsDir = BRAMBURY_TESTS_DIR "/engine/scene/data";
    return c;
}

// The instance becomes object 0, which is why the expected error paths start with /objects/0. Feet
// is third in the layer list, so its index is 2. The Follower after it refers to an object inside
// the instance, by a path from the scene.
std::string SceneWith(const std::string& instance) {
    return R"({"scene": "T", "settings": {"layers": ["Default", "Stage", "Feet"]}, "objects": [)" +
           instance +
           R"(, {"name": "Follower", "components": [{"type": "OverrideProbe", "partner": "Player/body/head"}]}]})";
}

}  // namespace

TEST(PrefabOverrides, ChangeObjectsInsideTheInstanceByPath) {
    TestHarness h(WithFixtures());
    ASSERT_TRUE(
        h.LoadSceneJson(SceneWith(R"({"prefab": "Prefabs/Nested/cat", "position": [27, 3, 0],
        "overrides": {"Feet": {"layer": "Feet", "components": [{"type": "OverrideProbe", "speed": 4}]},
                      "body/head": {"position": [0.1, 0.6, 0], "tag": "hat"}}})")));
    GameObject* player = h.scene().Find("Player");
    ASSERT_NE(player, nullptr);
    GameObject* feet = h.scene().Find("Player/Feet");
    ASSERT_NE(feet, nullptr);
    EXPECT_EQ(feet->layer(), 2);  // named by the scene, which the template does not know
    ASSERT_EQ(feet->GetComponents<OverrideProbe>().size(), 1u);  // changed, not added
    EXPECT_FLOAT_EQ(feet->GetComponent<OverrideProbe>()->speed, 4);
    // The override gives Feet no position: it still sits 0.5 below the instance's y of 3, as the
    // template has it.
    EXPECT_NEAR(feet->transform().position().y, 2.5f, 1e-5f);  // the rest kept
    GameObject* head = h.scene().Find("Player/body/head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->tag(), "hat");
    EXPECT_NEAR(head->transform().localPosition().x, 0.1f, 1e-6f);

    // References into the instance, from inside it and from the scene.
    auto* own = player->GetComponent<OverrideProbe>();
    EXPECT_EQ(own->partner.get(), feet);
    // The speed of 4 was meant for the probe on Feet; the one on the root keeps its own value.
    EXPECT_FLOAT_EQ(own->speed, 1);
    EXPECT_EQ(h.scene().Find("Follower")->GetComponent<OverrideProbe>()->partner.get(), head);
}

TEST(PrefabOverrides, MistakesNameTheJsonPath) {
    struct Case {
        const char* instance;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"prefab": "Prefabs/Nested/cat", "overrides": {"Tail": {"active": false}}})",
         "/objects/0/overrides/Tail: Player has no child \"Tail\""},
        {R"({"prefab": "Prefabs/Nested/cat", "overrides": {"body/ears": {"active": false}}})",
         "/objects/0/overrides/body/ears: Player has no child \"body/ears\""},
        {R"({"prefab": "Prefabs/Nested/cat", "overrides": {"Feet": {"layer": "Wall"}}})",
         "/objects/0/overrides/Feet/layer: unknown layer \"Wall\""},
        {R"({"prefab": "Prefabs/Nested/cat", "overrides": {"Feet": {"prefab": "Prefabs/Nested/cat"}}})",
         "/objects/0/overrides/Feet: an override cannot hold"},
        {R"({"prefab": "Prefabs/Nested/cat", "overrides": []})",
         "/objects/0/overrides: expected an object of child paths"},
        {R"({"name": "Player", "overrides": {"Feet": {}}})",
         "/objects/0/overrides: only a prefab instance has \"overrides\""},
    };
    // In the last case Player is a plain object without a body, so the Follower's reference has no
    // target either; the message must still hold the "overrides" mistake.
    for (const Case& c : cases) {
        TestHarness h(WithFixtures());
        std::string error;
        EXPECT_FALSE(h.LoadSceneJson(SceneWith(c.instance), &error)) << c.instance;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}
