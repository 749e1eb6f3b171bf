// The game's cat wears its accessories: one per slot, and a dangling scarf that neither holds the
// cat back nor stops it from coming to rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "stage/AccessoriesScript.h"
#include "stage/ScarfTrail.h"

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

// The game's cat wearing only the given body accessory, the game started.
bool LoadCatWearing(engine::testing::TestHarness& h, const std::string& accessory) {
    const bool loaded = h.LoadSceneJson(CatScene(
        R"({"type": "AccessoriesScript", "bodyTemplates": [{"prefab": "Prefabs/Accessories/body/)" +
        accessory + R"("}]})"));
    EventManager::TriggerEvent("GAME_PLAY_STARTED");
    return loaded;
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
            const engine::Bounds b =
                worn.GetComponentInChildren<engine::SpriteRenderer>()->bounds();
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
    ASSERT_TRUE(LoadCatWearing(h, "scarf"));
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
        EXPECT_TRUE(LoadCatWearing(h, accessory));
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

// The scarf's end is drawn by the wind of the flight, not by its hinged body: it hangs at rest,
// streams back and down from the neck while the cat rises, back and up while it falls, and
// hangs again once the cat has landed.
TEST(AccessoriesInScene, TheScarfTrailsFromTheNeckInFlightAndHangsAtRest) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(LoadCatWearing(h, "scarf"));
    engine::GameObject& cat = *h.scene().Find("Player");
    auto& body = *cat.GetComponent<engine::Rigidbody2D>();
    auto& script = *cat.GetComponent<StageGenerator::AccessoriesScript>();
    ASSERT_NE(script.hinge(), nullptr);
    auto& cloth = *script.hinge()->gameObject().GetComponentInChildren<engine::SpriteRenderer>();
    // Where the drawn scarf points, from its knot to its end.
    auto pointing = [&] {
        const engine::Vec3 d = cloth.transform().TransformDirection({0, -1, 0});
        return engine::Vec2{d.x, d.y};
    };
    cat.transform().setPosition({5, 0.45f, 0});
    body.setSimulated(true);
    h.Step(60);
    struct Moment {
        const char* name;
        std::function<bool()> when;
        float x, y;  ///< d.x below x and d.y beyond y (in the sign of y)
    };
    int frames = 0;
    body.setVelocity({4.9f, 4.7f});
    for (const Moment& m : {Moment{"rising", [&] { return frames == 10; }, -0.4f, -0.2f},
                            Moment{"falling", [&] { return body.velocity().y < -3; }, -0.4f, 0.0f},
                            Moment{"landed", [&] { return frames == 300; }, 0.1f, -0.9f}}) {
        SCOPED_TRACE(m.name);
        while (!m.when() && frames < 300) {
            h.Step();
            ++frames;
        }
        ASSERT_TRUE(m.when());
        const engine::Vec2 d = pointing();
        if (m.x > 0) {
            EXPECT_LT(body.velocity().magnitude(), 0.1f) << "at rest";
            EXPECT_LT(std::fabs(d.x), m.x) << d.x << ", " << d.y;
        } else {
            EXPECT_LT(d.x, m.x) << "back against the flight: " << d.x << ", " << d.y;
        }
        if (m.y < 0) {
            EXPECT_LT(d.y, m.y) << "below the knot: " << d.x << ", " << d.y;
        } else {
            EXPECT_GT(d.y, m.y) << "above the knot: " << d.x << ", " << d.y;
        }
    }
}

// Each of the cat's pictures draws its head elsewhere (and smaller in flight and crouched): in
// every frame of a flight (rising, turning at the top, falling), on landing, crouched and at
// rest, the glasses sit on the eyes of the picture shown, the crown on top of its head and the
// bow tie under its chin, however the picture is tilted and stretched.
TEST(AccessoriesInScene, TheAccessoriesSitOnTheHeadOfEveryPicture) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(CatScene(R"({"type": "AccessoriesScript",
        "eyesTemplates": [{"prefab": "Prefabs/Accessories/eyes/glasses"}],
        "chinTemplates": [{"prefab": "Prefabs/Accessories/chin/bowtie"}],
        "headTemplates": [{"prefab": "Prefabs/Accessories/head/crown"}]})")));
    EventManager::TriggerEvent("GAME_PLAY_STARTED");
    engine::GameObject& cat = *h.scene().Find("Player");
    engine::GameObject& dummy = *h.scene().Find("Player/cat_dummy");
    auto& picture = *dummy.GetComponent<engine::SpriteRenderer>();
    auto& body = *cat.GetComponent<engine::Rigidbody2D>();
    auto& animator = *cat.GetComponent<engine::Animator>();

    // Measured on the art, in its pixels from the top left: the middle of the pupils, the top
    // of the head and the bottom of the chin.
    struct Art {
        const char* sprite;
        float width, height;
        engine::Vec2 eyes, top, chin;
    };
    const Art arts[] = {
        {"art/cat/idle", 120, 96, {92.5f, 40}, {90, 20}, {90, 64}},
        {"art/cat/crouch", 130, 80, {105.5f, 50}, {104, 33}, {104, 71}},
        {"art/cat/jump", 140, 100, {112, 29}, {110, 13}, {110, 51}},
        {"art/cat/fall", 130, 100, {106.5f, 34}, {104, 16}, {104, 56}},
    };
    auto slot = [&](const char* name) -> engine::Transform& {
        return *dummy.transform().Find(std::string("accessories/") + name)->GetChild(0);
    };
    std::set<std::string> shown;
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        const std::string name = picture.sprite->name;
        const Art* art = nullptr;
        for (const Art& a : arts)
            if (name == a.sprite) art = &a;
        ASSERT_NE(art, nullptr) << name;
        shown.insert(name);
        auto onCat = [&](engine::Vec2 px) {
            return dummy.transform().TransformPoint(
                {(px.x - art->width / 2) / 100, (art->height - px.y) / 100, 0});
        };
        const engine::Vec3 glasses = slot("eyes").position();
        const engine::Vec3 crown = slot("head").position();  // its bottom edge
        const engine::Vec3 bowtie = slot("chin").position();
        const engine::Vec3 eyes = onCat(art->eyes), top = onCat(art->top), chin = onCat(art->chin);
        EXPECT_LT((glasses - eyes).magnitude(), 0.03f) << name << ": the glasses";
        EXPECT_LT((crown - top).magnitude(), 0.04f) << name << ": the crown";
        EXPECT_LT((bowtie - chin).magnitude(), 0.045f) << name << ": the bow tie";
    };

    cat.transform().setPosition({5, 0.45f, 0});
    body.setSimulated(true);
    h.Step(60);
    check("at rest");
    animator.SetBool("jump", true);
    body.setVelocity({3.5f, 6.5f});
    bool landed = false;
    for (int frame = 1; frame <= 120 && !::testing::Test::HasFailure(); ++frame) {
        h.Step();
        check("flight frame " + std::to_string(frame));
        if (frame > 10 && std::fabs(body.velocity().y) < 0.01f &&
            cat.transform().position().y < 0.6f) {
            landed = true;
            break;
        }
    }
    EXPECT_TRUE(landed);
    EXPECT_EQ(shown, (std::set<std::string>{"art/cat/idle", "art/cat/jump", "art/cat/fall"}))
        << "every picture of a flight, the top of it drawn as at rest";
    animator.SetBool("jump", false);
    h.Step(30);
    check("landed");
    animator.Play("prep_jump", 0, 0.6f);
    h.Step(2);
    check("crouched");
    EXPECT_EQ(picture.sprite->name, "art/cat/crouch");
}
