// The scrolling layers and the chain of background segments.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "stage/SpawnNextBG.h"

using engine::GameObject;

namespace {

class BackgroundLayers : public ::testing::Test {
protected:
    void SetUp() override { Brambury::RegisterGameComponents(); }
    engine::testing::TestHarness h;  // the game's street segment
    GameObject& Obj(const std::string& name) { return *h.scene().Find(name, true); }
};

// The segment chain as the main scene has it, and a weightless player far to the left.
constexpr const char* kStreet = R"({"scene": "Street", "settings": {"layers": ["Default", "Stage"]},
    "objects": [
    {"name": "Backgrounds", "children": [
        {"prefab": "Prefabs/background/segment/street", "name": "first_background", "position": [0, 0, 6],
         "overrides": {"spawn_trigger": {"components": [{"type": "SpawnNextBG", "bgParent": "Backgrounds",
             "bgTemplates": [{"prefab": "Prefabs/background/segment/street"}]}]}}}]},
    {"name": "Player", "tag": "Player", "position": [-40, 5], "components": [
        {"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": true},
        {"type": "BoxCollider2D", "size": [0.6, 0.5]}]}]})";

std::vector<std::string> Segments(GameObject& parent) {
    std::vector<std::string> names;
    for (engine::Transform* t : parent.transform().children())
        if (!t->gameObject().isDestroying()) names.push_back(t->gameObject().name());
    return names;
}

}  // namespace

TEST_F(BackgroundLayers, TheTextureOffsetIsTheCamerasTravelAlongXTimesTheRatio) {
    for (const char* type : {"BackgroundSync", "GroundSync"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(h.LoadSceneJson(std::string(R"({"scene": "Layers", "objects": [
            {"name": "Camera", "position": [25, 5, -11],
             "components": [{"type": ")") +
                                    type + R"(", "background": "Camera/Far", "ratio": 0.25}],
             "children": [{"name": "Far", "position": [0, 0, 60], "components": [{"type": "MeshRenderer",
                 "size": [160, 76], "material": {"textures": {"_MainTex": "art/outside/far"},
                                                 "scales": {"_MainTex": [2, 1]}}}]}]}]})"));
        auto& camera = Obj("Camera").transform();
        auto* layer = Obj("Far").GetComponent<engine::MeshRenderer>();
        const auto offset = [&] { return layer->sharedMaterial->mainTextureOffset(); };
        h.Step();
        EXPECT_EQ(offset(), (engine::Vec2{0, 0}));
        camera.setPosition({33, 5, -11});
        h.Step();
        EXPECT_FLOAT_EQ(offset().x, 2);
        camera.setPosition({33, 40, -20});  // up and back: no scroll
        h.Step();
        EXPECT_FLOAT_EQ(offset().x, 2);
        EXPECT_FLOAT_EQ(offset().y, 0);
        camera.setPosition({17, 5, -11});
        h.Step();
        EXPECT_FLOAT_EQ(offset().x, -2);
        camera.setPosition({25, 5, -11});
        h.Step();
        EXPECT_EQ(offset(), (engine::Vec2{0, 0})) << "back at the start";
        EXPECT_TRUE(layer->hasOwnMaterial()) << "its own copy, not the shared asset";
    }
}

TEST_F(BackgroundLayers, SegmentsAppendOncePerTriggerCountForTheProcessAndTheFirstStays) {
    ASSERT_TRUE(h.LoadSceneJson(kStreet));
    h.Step();
    auto& cat = Obj("Player").transform();
    auto* body = Obj("Player").GetComponent<engine::Rigidbody2D>();
    const auto pass = [&](float x) {
        cat.setPosition({x, 5, 0});
        body->setVelocity({0, 0.01f});  // awake: a body asleep meets no trigger
        h.Step(2);
        cat.setPosition({-40, 5, 0});
        h.Step(2);
    };
    const int before = StageGenerator::SpawnNextBG::appendedSoFar();
    pass(25.5f);  // the first segment's spawn trigger, twice
    pass(25.5f);
    const std::string first = "background-" + std::to_string(before);
    EXPECT_EQ(Segments(Obj("Backgrounds")), (std::vector<std::string>{"first_background", first}));
    GameObject& appended = *h.scene().Find(first);
    EXPECT_FLOAT_EQ(appended.transform().position().x, 50) << "where \"next\" stood";
    EXPECT_FLOAT_EQ(appended.transform().position().z, 6);
    // The appended one carries the chain on.
    pass(75.5f);
    const std::string second = "background-" + std::to_string(before + 1);
    EXPECT_EQ(Segments(Obj("Backgrounds")),
              (std::vector<std::string>{"first_background", first, second}));
    // Passing the first one's destroy trigger leaves it; the next one's removes that one (and
    // the player there passes the second's spawn trigger too).
    pass(75);
    EXPECT_EQ(Segments(Obj("Backgrounds")),
              (std::vector<std::string>{"first_background", first, second}));
    pass(125);
    const std::string third = "background-" + std::to_string(before + 2);
    EXPECT_EQ(Segments(Obj("Backgrounds")),
              (std::vector<std::string>{"first_background", second, third}));
    // Something else than the player appends nothing.
    cat.gameObject().setTag("Untagged");
    pass(175.5f);
    EXPECT_EQ(StageGenerator::SpawnNextBG::appendedSoFar(), before + 3);

    // A reload starts the chain again, but the numbers go on.
    ASSERT_TRUE(h.LoadSceneJson(kStreet));
    h.Step();
    Obj("Player").transform().setPosition({25.5f, 5, 0});
    Obj("Player").GetComponent<engine::Rigidbody2D>()->setVelocity({0, 0.01f});
    h.Step(2);
    EXPECT_NE(h.scene().Find("background-" + std::to_string(before + 3)), nullptr);
}

// Runs that end at different distances, each followed by a restart at the start: the chain is
// taken up again over the segments still standing, never laid twice over one place, so the
// street holds the same segments however many runs go by.
TEST_F(BackgroundLayers, RestartsAtTheStartLayTheChainOnceOverSegmentsStillStanding) {
    struct Case {
        const char* name;
        std::vector<float> runEnds;  // how far each run gets before the restart
    };
    const Case cases[] = {
        {"the same distance every run", {180, 180, 180, 180, 180, 180}},
        {"further every run", {130, 180, 230, 280, 330}},
        {"long, then short ones", {330, 130, 80, 130, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(h.LoadSceneJson(kStreet));
        h.Step();
        auto& cat = Obj("Player").transform();
        auto* body = Obj("Player").GetComponent<engine::Rigidbody2D>();
        const auto flyTo = [&](float end) {
            // Through every trigger on the way, one step apart.
            for (float x = 25.5f; x <= end; x += 25) {
                cat.setPosition({x, 5, 0});
                body->setVelocity({0, 0.01f});
                h.Step(2);
            }
            cat.setPosition({-40, 5, 0});  // the restart
            h.Step(2);
        };
        size_t afterFirst = 0;
        for (size_t run = 0; run < c.runEnds.size(); ++run) {
            flyTo(c.runEnds[run]);
            std::vector<float> places;
            for (engine::Transform* t : Obj("Backgrounds").transform().children())
                if (!t->gameObject().isDestroying()) places.push_back(t->position().x);
            std::sort(places.begin(), places.end());
            const auto distinct =
                static_cast<size_t>(std::unique(places.begin(), places.end()) - places.begin());
            EXPECT_EQ(distinct, places.size()) << "two segments at one place after run " << run;
            if (run == 0) afterFirst = places.size();
            const float furthest =
                *std::max_element(c.runEnds.begin(), c.runEnds.begin() + run + 1);
            // The first segment, and at most two ahead of the furthest run's end.
            EXPECT_LE(places.size(), 1 + static_cast<size_t>(furthest / 50) + 2)
                << "after run " << run;
        }
        if (c.runEnds.front() == c.runEnds.back()) {
            std::vector<std::string> names = Segments(Obj("Backgrounds"));
            EXPECT_EQ(names.size(), afterFirst) << "the same runs leave the same street";
        }
    }
}
