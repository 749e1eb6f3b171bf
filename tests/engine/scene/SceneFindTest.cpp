#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/scene/ScenePath.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// What Find must answer: the first match of a walk over the roots in scene order.
GameObject* Walked(const Scene& scene, std::string_view nameOrPath, bool includeInactive) {
    const ScenePath path(nameOrPath);
    if (path.empty()) return nullptr;
    for (GameObject* root : scene.roots())
        if (GameObject* found = FindInSubtree(*root, path, includeInactive)) return found;
    return nullptr;
}

class Tagged : public Component {};

// Find answers from its name index exactly what a walk of the scene answers, through
// renames, moves between parents, reordering of roots, deactivation and destruction, with
// names shared by many objects.
TEST(SceneFind, AnswersAsAWalkOfTheSceneThroughEveryChange) {
    TestHarness h;
    std::mt19937 random(7);
    const std::vector<std::string> names = {"a", "b", "c", "Panel", "Btn"};
    std::vector<Ref<GameObject>> made;
    auto pick = [&]() -> GameObject* {
        for (int tries = 0; tries < 10; ++tries)
            if (GameObject* go = made[random() % made.size()].get()) return go;
        return nullptr;
    };
    std::vector<std::string> queries = {"", "/", "zzz", "a/", "//a"};
    for (const auto& n : names) {
        queries.push_back(n);
        queries.push_back("/" + n);
        for (const auto& m : names)
            queries.push_back(n + "/" + m);
    }
    queries.push_back("a/b/c");
    queries.push_back("/Panel/Btn/a");
    for (int step = 0; step < 600; ++step) {
        const int what = made.empty() ? 0 : static_cast<int>(random() % 7);
        GameObject* go = made.empty() ? nullptr : pick();
        switch (what) {
            case 0:
            case 1: {
                GameObject* parent = random() % 3 == 0 ? nullptr : go;
                made.push_back(&h.Create(names[random() % names.size()],
                                         parent ? &parent->transform() : nullptr));
                break;
            }
            case 2:
                if (go) go->setName(names[random() % names.size()]);
                break;
            case 3:
                if (GameObject* other = pick(); go && other && other != go) {
                    bool below = false;  // never under its own subtree
                    for (GameObject* o = other; o; o = o->parent())
                        below = below || o == go;
                    if (!below) go->transform().SetParent(&other->transform());
                } else if (go) {
                    go->transform().SetParent(nullptr);
                }
                break;
            case 4:
                if (go) go->SetActive(!go->activeSelf());
                break;
            case 5:
                if (go && random() % 3 == 0) Destroy(*go);
                break;
            case 6:
                h.Step();
                break;
        }
        for (const std::string& q : queries)
            for (bool inactive : {false, true})
                ASSERT_EQ(h.scene().Find(q, inactive), Walked(h.scene(), q, inactive))
                    << "after step " << step << ": \"" << q << "\""
                    << (inactive ? " +inactive" : "");
    }
}

// The first match wins and the rest of the scene is not searched for a better one: an earlier
// root's match beats a later one, an object beats its own children of the same name.
TEST(SceneFind, FindersStopAtTheFirstMatchInSceneOrder) {
    TestHarness h;
    GameObject& first = h.Create("X");
    GameObject& inner = h.Create("X", &first.transform());
    GameObject& later = h.Create("X");
    first.setTag("T");
    later.setTag("T");
    inner.AddComponent<Tagged>();
    later.AddComponent<Tagged>();
    EXPECT_EQ(h.scene().Find("X"), &first);
    EXPECT_EQ(h.scene().Find("X/X"), &inner);
    EXPECT_EQ(h.scene().FindWithTag("T"), &first);
    EXPECT_EQ(h.scene().FindObjectOfType<Tagged>(), inner.GetComponent<Tagged>());
    first.SetActive(false);
    EXPECT_EQ(h.scene().Find("X"), &later);
    EXPECT_EQ(h.scene().Find("X", true), &first);
    EXPECT_EQ(h.scene().FindWithTag("T"), &later);
    EXPECT_EQ(h.scene().FindObjectOfType<Tagged>(), later.GetComponent<Tagged>());
    EXPECT_EQ(h.scene().FindObjectOfType<Tagged>(true), inner.GetComponent<Tagged>());
    first.setName("Y");
    EXPECT_EQ(h.scene().Find("X", true), &inner);
    EXPECT_EQ(h.scene().Find("Y", true), &first);
}

}  // namespace
