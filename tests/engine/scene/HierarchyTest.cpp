#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {
class Marker : public Component {};
class Loader : public Component {
public:
    void Update() override { SceneManager::LoadScene("unused-name.json"); }
};
}  // namespace

TEST(Hierarchy, RefsNeverReachALaterObjectInTheSameSlot) {
    TestHarness h;
    GameObject& first = h.Create("first");
    Ref<GameObject> ref = &first;
    const uint32_t slot = first.slot();
    Destroy(first);
    h.Step();
    GameObject& second = h.Create("second");
    EXPECT_EQ(second.slot(), slot);  // the slot is reused...
    EXPECT_FALSE(ref);               // ...and the old handle still knows its target is gone
}

// A tool or a fuzz program may keep its engine in a static, made before the first object; at
// exit the engine deletes its objects after later statics are gone, and the table references
// look objects up in must still be there. (Run under make sanitize, a freed table is a report.)
TEST(Hierarchy, AnEngineKeptInAStaticIsTornDownSafelyAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no object made before
    EXPECT_EXIT(
        {
            static std::unique_ptr<TestHarness> kept;
            kept = std::make_unique<TestHarness>();
            GameObject& parent = kept->Create("parent");
            kept->Create("child", &parent.transform()).AddComponent<Marker>();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Hierarchy, ComponentSearchIsDepthFirstWithTheObjectItselfFirst) {
    TestHarness h;
    GameObject& root = h.Create("root");
    GameObject& a = h.Create("a", &root.transform());
    GameObject& a1 = h.Create("a1", &a.transform());
    GameObject& b = h.Create("b", &root.transform());
    auto& inA1 = a1.AddComponent<Marker>();
    b.AddComponent<Marker>();
    EXPECT_EQ(root.GetComponentInChildren<Marker>(), &inA1);
    EXPECT_EQ(a1.GetComponentInParent<Marker>(), &inA1);
    auto& onRoot = root.AddComponent<Marker>();
    EXPECT_EQ(root.GetComponentInChildren<Marker>(), &onRoot);
    EXPECT_EQ(a.GetComponentInParent<Marker>(), &onRoot);
    a.SetActive(false);
    EXPECT_EQ(b.GetComponentInChildren<Marker>()->gameObject().name(), "b");
    EXPECT_EQ(a.GetComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(a.GetComponentInChildren<Marker>(true), &inA1);
    EXPECT_EQ(root.GetComponentsInChildren<Marker>().size(), 2u);
}

TEST(Hierarchy, ActiveInHierarchyFollowsTheParents) {
    TestHarness h;
    GameObject& parent = h.Create("p");
    GameObject& child = h.Create("c", &parent.transform());
    parent.SetActive(false);
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    child.transform().SetParent(nullptr);
    EXPECT_TRUE(child.activeInHierarchy());
}

TEST(Hierarchy, ASceneLoadAskedForDuringAFrameHappensAtItsEnd) {
    TestHarness h;
    h.Create("L").AddComponent<Loader>();
    h.Step();  // the file does not exist: an error, and the scene stays
    EXPECT_TRUE(Log::RingContains("cannot open scene file unused-name.json"));
    EXPECT_NE(h.scene().Find("L"), nullptr);
}

// Physics writes bodies through WritePlanePose, SetPlanePose's twin that tells no observer: the
// world x, y and rotation land where asked under any parent, and the world z stays.
TEST(Hierarchy, APlanePoseLandsInTheWorldAndKeepsTheWorldDepth) {
    struct Case {
        const char* what;
        bool parented;
        bool rotate;
    };
    const Case cases[] = {
        {"a root", false, true},
        {"under a moved, turned and scaled parent", true, true},
        {"under it, keeping the rotation", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHarness h;
        GameObject& parent = h.Create("Parent");
        parent.transform().setPosition({1, 2, 3});
        parent.transform().setRotation(Quat::Euler(0, 0, 30));
        parent.transform().setLocalScale({2, 0.5f, 4});
        GameObject& child = h.Create("Child", c.parented ? &parent.transform() : nullptr);
        child.transform().setPosition({0, 0, 7});
        child.transform().setRotation(Quat::Euler(0, 0, 10));
        child.transform().SetPlanePose(
            {5, -6}, c.rotate ? std::optional<Quat>(Quat::Euler(0, 0, 75)) : std::nullopt);
        const Vec3 p = child.transform().position();
        EXPECT_NEAR(p.x, 5, 1e-4f);
        EXPECT_NEAR(p.y, -6, 1e-4f);
        EXPECT_NEAR(p.z, 7, 1e-4f);
        EXPECT_NEAR(child.transform().eulerAngles().z, c.rotate ? 75 : 10, 1e-3f);

        // The observer's own write lands on the same bits, whether the world pose it starts
        // from was worked out already or not.
        for (const bool fresh : {false, true}) {
            SCOPED_TRACE(fresh ? "world pose fresh" : "world pose stale");
            GameObject& twin = h.Create("Twin", c.parented ? &parent.transform() : nullptr);
            twin.transform().setPosition({0, 0, 7});
            twin.transform().setRotation(Quat::Euler(0, 0, 10));
            if (fresh) (void)twin.transform().position();
            twin.transform().WritePlanePose(
                {5, -6}, c.rotate ? std::optional<Quat>(Quat::Euler(0, 0, 75)) : std::nullopt);
            EXPECT_EQ(twin.transform().localPosition(), child.transform().localPosition());
            EXPECT_EQ(twin.transform().localRotation(), child.transform().localRotation());
            EXPECT_EQ(twin.transform().position(), p);
        }
    }
}
