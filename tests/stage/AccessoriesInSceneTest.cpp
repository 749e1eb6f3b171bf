// The game's cat wears its accessories: one per slot, and a dangling scarf that neither holds the
// cat back nor stops it from coming to rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "stage/AccessoriesScript.h"

using namespace Brambury;

namespace {

std::string CatScene(const std::string& catComponents) {
    return R"({"scene": "Dressed", "objects": [
        {"name": "EventManager", "components": [{"type": "EventManager"}]},
        {"name": "Floor", "tag": "obstacle", "position": [0, -0.5],
         "components": [{"type": "BoxCollider2D", "size": [60, 1]}]},
        {"prefab": "Prefabs/Player/cat", "name": "Player", "position": [0, 0.45],
         "components": [)" +
           catComponents + R"(]}]})";
}

}  // namespace

TEST(AccessoriesInScene, EverySlotOfTheGamesCatGetsOneOfItsCandidatesOnTheCat) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(CatScene("")));
    struct Slot {
        const char* name;
        std::vector<std::string> candidates;
    };
    const Slot slots[] = {
        {"eyes", {"glasses", "sunglasses"}},
        {"chin", {"bowtie", "bell"}},
        {"head", {"crown", "partyhat"}},
        {"body", {"cape", "scarf"}},
    };
    engine::GameObject& dummy = *h.scene().Find("Player/cat_dummy");
    auto& script = *h.scene().Find("Player")->GetComponent<StageGenerator::AccessoriesScript>();
    const engine::Bounds cat = dummy.GetComponent<engine::SpriteRenderer>()->bounds();
    std::set<std::string> seen;
    for (int round = 0; round < 24; ++round) {
        if (round > 0) script.Randomize();
        h.Step();  // the replaced ones go at the end of the frame
        for (const Slot& s : slots) {
            engine::Transform* slotT = dummy.transform().Find(std::string("accessories/") + s.name);
            ASSERT_NE(slotT, nullptr) << s.name;
            engine::GameObject* slot = &slotT->gameObject();
            ASSERT_NE(slot, nullptr) << s.name;
            ASSERT_EQ(slot->transform().childCount(), 1) << s.name;
            engine::GameObject& worn = slot->transform().GetChild(0)->gameObject();
            EXPECT_NE(std::find(s.candidates.begin(), s.candidates.end(), worn.name()),
                      s.candidates.end())
                << worn.name();
            seen.insert(worn.name());
            // On the cat, and small beside it; hats may stand above its ears.
            const engine::Bounds b = worn.GetComponent<engine::SpriteRenderer>()->bounds();
            EXPECT_GT(b.center.x, cat.min().x) << worn.name();
            EXPECT_LT(b.center.x, cat.max().x) << worn.name();
            EXPECT_GT(b.center.y, cat.min().y) << worn.name();
            EXPECT_LT(b.center.y, cat.max().y + 0.2f) << worn.name();
            EXPECT_LT(b.size().x, cat.size().x * 0.5f) << worn.name();
        }
    }
    EXPECT_EQ(seen.size(), 8u) << "every candidate is drawn sometimes";
    EXPECT_NE(dummy.transform().Find("accessories/flying"), nullptr);  // the drone's anchor
}

// The scarf hangs on a hinge from a body whose only collider is a trigger: were that body
// massless, it would never move and the hinge would pin the cat in place.
TEST(AccessoriesInScene, TheScarfHangsFromTheNeckAndTheCatStillFliesAndRests) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(CatScene(
        R"({"type": "AccessoriesScript", "bodyTemplates": [{"prefab": "Prefabs/Accessories/body/scarf"}]})")));
    EventManager::TriggerEvent("GAME_PLAY_STARTED");
    engine::GameObject& cat = *h.scene().Find("Player");
    auto& script = *cat.GetComponent<StageGenerator::AccessoriesScript>();
    ASSERT_NE(script.hinge(), nullptr);
    h.Step(60);
    auto& body = *cat.GetComponent<engine::Rigidbody2D>();
    // Put on the spawn point and let go, as the first room does.
    cat.transform().setPosition({5, 3, 0});
    body.setSimulated(true);
    h.Step(60);
    const engine::Vec3 start = cat.transform().position();
    engine::Vec3 scarf = script.hinge()->transform().position();
    EXPECT_NEAR(scarf.x - start.x, 0.26f, 0.1f);  // the neck, in front of the body's middle
    EXPECT_NEAR(scarf.y - start.y, -0.15f, 0.1f);

    body.setVelocity({4.9f, 4.7f});
    h.Step(20);
    const engine::Vec3 flying = cat.transform().position();
    EXPECT_GT(flying.x - start.x, 1.0f) << "the scarf does not hold the cat back";
    EXPECT_GT(flying.y - start.y, 0.5f);
    h.Step(240);
    EXPECT_LT(body.velocity().magnitude(), 0.1f) << "landed and at rest";
    scarf = script.hinge()->transform().position();
    const engine::Vec3 rest = cat.transform().position();
    EXPECT_NEAR(scarf.x - rest.x, 0.26f, 0.1f);  // still at the neck
}

// A worn accessory is for looks: a hanging one must not change how far a launch carries the cat
// (the pull that clears the tallest piece with one accessory must clear it with another).
TEST(AccessoriesInScene, TheScarfCarriesNoWeightInTheCatsFlight) {
    struct Flight {
        engine::Vec2 mid;  // after a third of a second
        float peak = 0;
    };
    auto fly = [](const char* accessory) {
        engine::testing::TestHarness h;
        EXPECT_TRUE(h.LoadSceneJson(CatScene(
            std::string(
                R"({"type": "AccessoriesScript", "bodyTemplates": [{"prefab": "Prefabs/Accessories/body/)") +
            accessory + R"("}]})")));
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
        h.Step(60);
        engine::GameObject& cat = *h.scene().Find("Player");
        auto& body = *cat.GetComponent<engine::Rigidbody2D>();
        const engine::Vec2 start = body.position();
        body.setVelocity({4.9f, 4.7f});
        Flight flight;
        for (int frame = 1; frame <= 60; ++frame) {
            h.Step();
            const engine::Vec2 at = body.position() - start;
            if (frame == 20) flight.mid = at;
            flight.peak = std::max(flight.peak, at.y);
        }
        return flight;
    };
    RegisterGameComponents();
    const Flight cape = fly("cape");
    const Flight scarf = fly("scarf");
    EXPECT_NEAR(scarf.mid.x, cape.mid.x, 0.02f * cape.mid.x);
    EXPECT_NEAR(scarf.mid.y, cape.mid.y, 0.02f * cape.mid.y);
    EXPECT_NEAR(scarf.peak, cape.peak, 0.02f * cape.peak);
}
