#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "player/AutoPlayer.h"
#include "player/PlayerControllerPerspective.h"

using namespace Brambury;

namespace {

// A cat on a low box, a tall box beside it with a stove top, and a wall further on.
const char* kScene = R"({"scene": "Predict", "objects": [
    {"name": "Cat", "position": [0, 1.45, 0], "components": [
        {"type": "Rigidbody2D", "freezeRotation": true}, {"type": "BoxCollider2D", "size": [1.1, 0.9]}]},
    {"name": "Low", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Stove", "position": [3, 0.5, 0], "components": [
        {"type": "BoxCollider2D", "size": [1.2, 1]}, {"type": "RestarterRoom"}]},
    {"name": "Table", "position": [6, 0.5, 0], "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Wall", "position": [9, 3, 0], "components": [{"type": "BoxCollider2D", "size": [1, 6]}]}]})";

class AutoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        h.Step(1);
    }
    engine::Rigidbody2D* Cat() {
        return h.scene().Find("Cat")->GetComponent<engine::Rigidbody2D>();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(AutoPlayerTest, PredictsWhereAndOnWhatALaunchComesDown) {
    struct Case {
        const char* what;
        engine::Vec2 velocity;
        const char* surface;  // the top face met; null: a side
        bool deadly;
    };
    const Case cases[] = {
        {"a hop lands back on the box it left", {1, 3}, "Low", false},
        {"a middling launch lands on the stove top", {3, 4}, "Stove", true},
        {"a long one on the table", {6, 4.25f}, "Table", false},
        {"a fast, high one meets the wall's side", {8, 6}, nullptr, false},
    };
    AutoPlayer::Obstacles obstacles;
    obstacles.Collect(Cat());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoPlayer::Landing landing;
        // The cat's own box, which the prediction starts inside, is passed over.
        ASSERT_TRUE(
            AutoPlayer::PredictLanding({0, 1.45f}, {1.1f, 0.8f}, c.velocity, Cat(), landing));
        // Casting only the steps that may meet a collider finds the same.
        AutoPlayer::Landing quick;
        int casts = 0, quickCasts = 0;
        AutoPlayer::PredictLanding({0, 1.45f}, {1.1f, 0.8f}, c.velocity, Cat(), landing, &casts);
        ASSERT_TRUE(AutoPlayer::PredictLanding({0, 1.45f}, {1.1f, 0.8f}, c.velocity, Cat(), quick,
                                               &quickCasts, &obstacles));
        EXPECT_EQ(quick.centre, landing.centre);
        EXPECT_EQ(quick.velocity, landing.velocity);
        EXPECT_EQ(quick.top, landing.top);
        EXPECT_LT(quickCasts, casts);
        EXPECT_EQ(landing.top, c.surface != nullptr);
        EXPECT_EQ(landing.deadly, c.deadly);
        if (c.surface) {
            // The three tops stand at one height: the face's place says which one it is.
            const engine::Vec3 at = h.scene().Find(c.surface)->transform().position();
            EXPECT_NEAR(landing.surface.center.x, at.x, 1e-3f);
            EXPECT_NEAR(landing.surface.max().y, 1.0f, 1e-3f);
        } else
            EXPECT_NEAR(landing.surface.min().x, 8.5f, 1e-3f);
    }
}

TEST_F(AutoPlayerTest, ObstaclesAreTheCollidersButTheCatsWidenedByMoreThanACastsSkin) {
    AutoPlayer::Obstacles obstacles;
    obstacles.Collect(Cat());
    EXPECT_EQ(obstacles.size(), 4u) << "the cat's own box is passed over";
    struct Case {
        const char* what;
        engine::Vec2 lo, hi;
        bool mayMeet;
    };
    const Case cases[] = {
        {"open air above the pieces", {-1, 3}, {7, 5}, false},
        {"where the cat is, but its own box", {-0.5f, 1.15f}, {0.5f, 1.9f}, false},
        {"just above the low box's top, within the margin", {-0.5f, 1.05f}, {0.5f, 1.2f}, true},
        {"on the table", {5.5f, 0.8f}, {6.5f, 1.2f}, true},
        {"between the table and the wall, clear of both", {7.2f, 1.2f}, {8.3f, 2}, false},
        {"a box spanning the wall, from far left", {-20, 5.9f}, {20, 5.95f}, true},
        {"within the wall, right of its left edge", {9.2f, 5}, {9.3f, 5.1f}, true},
        {"beyond the wall", {9.7f, 0}, {12, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(obstacles.MayMeet(c.lo, c.hi), c.mayMeet);
    }
}

TEST_F(AutoPlayerTest, RestXTakesTheImpactAndTheSlideOffTheForwardSpeed) {
    AutoPlayer::Landing landing;
    landing.centre = {2, 1};
    landing.velocity = {3, -5};
    // 3 - 0.4 × 5 = 1 left after the impact; it slides 1² / (2 × 0.4 × 9.81).
    EXPECT_NEAR(AutoPlayer::RestX(landing, 0.4f), 2 + 1 / (2 * 0.4f * 9.81f), 1e-4f);
    landing.velocity = {1, -5};  // the impact stops it
    EXPECT_NEAR(AutoPlayer::RestX(landing, 0.4f), 2.0f, 1e-6f);
    EXPECT_NEAR(AutoPlayer::RestX(landing, 0.0f), 2.0f, 1e-6f);  // ice: no guess
}

// The cat's x each launch; each launch is followed by a second of frames at that x.
TEST(AutoPlayerProgress, LaunchesThatGetNoUnitFurtherTakeARiskThenLeaveTheRun) {
    using Verdict = AutoPlayer::Progress::Verdict;
    struct Case {
        const char* what;
        std::vector<float> xs;
        Verdict verdict;
    };
    const Case cases[] = {
        {"on its way", {30, 32, 34, 36, 38, 40, 42, 44, 46, 48}, Verdict::Going},
        // Never a unit past one launch, a unit past the farthest every third: progress.
        {"creeping on",
         {30, 30.4f, 30.8f, 31.2f, 31.6f, 32, 32.4f, 32.8f, 33.2f, 33.6f},
         Verdict::Going},
        {"hops on one sofa, three", {30, 30.6f, 30.1f, 30.7f}, Verdict::Pinned},
        // Each hop moves it more than a little, none gets it further.
        {"hops on one sofa, eight",
         {30, 30.6f, 30.1f, 30.7f, 30.2f, 30.8f, 30.3f, 30.9f, 30.4f},
         Verdict::Trapped},
        {"pressed against a side", {30, 30, 30, 30, 30, 30, 30, 30, 30}, Verdict::Trapped},
        // Back at the spawn point after seven: the count starts again there.
        {"restarted", {30, 30, 30, 30, 30, 30, 30, 30, 5, 5, 5, 5, 5}, Verdict::Pinned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoPlayer::Progress progress;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            if (i > 0) progress.Launch();
            for (int frame = 0; frame < 60; ++frame)
                progress.Frame(c.xs[i]);
        }
        EXPECT_EQ(progress.verdict(), c.verdict)
            << progress.launchesWithout() << " launches, " << progress.framesWithout() << " frames";
    }
}

// A cat that never comes to rest cannot launch: the frames alone leave the run, and a reset
// (the end-of-run screens, the menu) forgets them.
TEST(AutoPlayerProgress, HalfAMinuteOfPlayWithoutGettingFurtherIsTrappedLaunchesOrNot) {
    using Verdict = AutoPlayer::Progress::Verdict;
    AutoPlayer::Progress progress;
    const int frames = AutoPlayer::Progress::kTrappedFrames;
    for (int i = 0; i < frames; ++i)
        progress.Frame(40 + 0.01f * (i % 7));  // wedged, trembling
    EXPECT_EQ(progress.verdict(), Verdict::Going);
    progress.Frame(40);
    EXPECT_EQ(progress.verdict(), Verdict::Trapped);
    progress.Reset();
    EXPECT_EQ(progress.verdict(), Verdict::Going) << "forgotten at once, before another frame";
    progress.Frame(40);
    EXPECT_EQ(progress.verdict(), Verdict::Going);
    EXPECT_EQ(progress.framesWithout(), 0);
}

namespace {
// A cat resting right against a piece behind it, a table ahead.
const char* kAgainstScene = R"({"scene": "Against", "objects": [
    {"name": "Cat", "position": [0, 1.45, 0], "components": [
        {"type": "Rigidbody2D", "freezeRotation": true}, {"type": "BoxCollider2D", "size": [1.1, 0.9]}]},
    {"name": "Low", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider2D", "size": [2, 1]}]},
    {"name": "Behind", "position": [-1.07, 1.5, 0], "components": [{"type": "BoxCollider2D", "size": [1, 3]}]},
    {"name": "Table", "position": [4, 0.5, 0], "components": [{"type": "BoxCollider2D", "size": [2, 1]}]}]})";
}  // namespace

TEST(AutoPlayerFlightBox, ABoxThatStartsInsideANeighbourMeetsItWhereverTheLaunchGoes) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(kAgainstScene));
    h.Step(1);
    auto* cat = h.scene().Find("Cat")->GetComponent<engine::Rigidbody2D>();
    const engine::Vec2 catSize{1.1f, 0.9f}, at{0, 1.45f}, launch{4, 4};
    // 0.02 of room behind the cat: the wider box would start inside the piece.
    const engine::Vec2 box = AutoPlayer::FlightBox(at, catSize, cat);
    EXPECT_LE(box.x, 1.1f + 0.04f);
    EXPECT_GE(box.x, 0.9f);
    EXPECT_LT(box.y, catSize.y) << "lower than the cat, clear of what it stands on";
    AutoPlayer::Landing landing;
    ASSERT_TRUE(AutoPlayer::PredictLanding(at, box, launch, cat, landing));
    EXPECT_TRUE(landing.top);
    EXPECT_NEAR(landing.surface.center.x, 4, 1e-3f) << "on the table";
    // What the wide box makes of the same launch.
    ASSERT_TRUE(AutoPlayer::PredictLanding(at, {1.2f, box.y}, launch, cat, landing));
    EXPECT_FALSE(landing.top);
    EXPECT_NEAR(landing.centre.x, 0, 1e-3f) << "met at once";

    // With room on both sides the box keeps its margin.
    h.scene().Find("Behind")->transform().setPosition({-3, 1.5f, 0});
    h.Step(1);
    EXPECT_GT(AutoPlayer::FlightBox(at, catSize, cat).x, 1.15f);
}

namespace {
// The whole built-in player on a small room: a bed, a sofa pushed against a wardrobe, and a
// table beyond. From the sofa, a launch that clears the wardrobe's corner by less than the cat
// falls behind the exact parabola (Box2D's steps) meets its side, and the cat ends pressed
// into it, where no launch gets it out.
class AutoPlayerRoom : public ::testing::Test {
protected:
    void SetUp() override { RegisterGameComponents(); }
    void Load(uint32_t seed) {
        engine::Random::InitState(seed);
        h.reset();
        h = std::make_unique<engine::testing::TestHarness>();
        std::string error;
        ASSERT_TRUE(
            h->LoadSceneFile(BRAMBURY_TESTS_DIR "/player/data/autoplay_wardrobe.json", &error))
            << error;
        engine::InstallInput(h->engine()).pollSdlEvents = false;
        player = &AutoPlayer::Install(h->engine());
        EventManager::TriggerEvent("GAME_PLAY_STARTED");
        h->scene()
            .Find("PlayerManager")
            ->GetComponent<PlayerControllerPerspective>()
            ->enableInputs();
    }
    engine::Vec3 Cat() { return h->scene().Find("Player")->transform().position(); }
    std::unique_ptr<engine::testing::TestHarness> h;
    AutoPlayer* player = nullptr;
};
}  // namespace

TEST_F(AutoPlayerRoom, FromTheSofaItClearsTheWardrobeAndGoesOnToTheTable) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Load(seed);
        const auto wardrobe = h->scene().Find("Wardrobe")->GetComponent<engine::BoxCollider2D>();
        const float side = wardrobe->bounds().min().x;
        const auto table = h->scene().Find("Table")->GetComponent<engine::BoxCollider2D>();
        int launches = 0, pressed = 0;
        for (int frame = 0; frame < 12 * 60 && launches < 4; ++frame) {
            h->Step();
            if (player->launches() == launches) continue;
            launches = player->launches();
            // Where it launched from: pressed into the wardrobe's side, below its top?
            const engine::Vec3 at = Cat();
            if (at.x + 0.55f > side - 0.05f && at.x < side && at.y < wardrobe->bounds().max().y)
                ++pressed;
        }
        EXPECT_EQ(pressed, 0);
        // Four launches: onto the sofa, onto the wardrobe, onto the table, and off its end.
        EXPECT_EQ(launches, 4);
        const engine::Vec3 at = Cat();
        EXPECT_GT(at.x, table->bounds().min().x) << "got beyond the wardrobe";
    }
}

// The objects the built-in player looks at every frame are kept: each answers as the scene's
// finders do while the scene goes on, without asking the scene again in a frame where nothing
// changed, and without a walk of the scene for a name.
TEST(AutoPlayerKnownObject, AnswersAsTheFindersWithoutAWalkEachFrame) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Known", "objects": [
        {"name": "UI", "children": [{"name": "Panel", "children": [{"name": "Btn"}]},
                                    {"name": "Screen", "active": false}]},
        {"name": "Other", "children": [{"name": "Btn", "active": false}]},
        {"name": "Cat", "tag": "Player"}]})"));
    h.Step(1);
    engine::Scene& scene = h.scene();
    using By = AutoPlayer::KnownObject::By;
    AutoPlayer::KnownObject panelBtn("Panel/Btn"), screen("UI/Screen"), later("Later"),
        cat("Player", By::Tag);
    auto findTag = [&](const char* tag) { return scene.FindWithTag(tag); };
    // Every answer is the finder's.
    auto same = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(panelBtn.active(), scene.Find("Panel/Btn"));
        EXPECT_EQ(panelBtn.any(), scene.Find("Panel/Btn", true));
        EXPECT_EQ(screen.active(), scene.Find("UI/Screen"));
        EXPECT_EQ(screen.any(), scene.Find("UI/Screen", true));
        EXPECT_EQ(later.active(), scene.Find("Later"));
        EXPECT_EQ(cat.active(), findTag("Player"));
    };
    auto lookups = [&] {
        return panelBtn.lookups() + screen.lookups() + later.lookups() + cat.lookups();
    };
    same("at first");
    ASSERT_NE(panelBtn.active(), nullptr);
    ASSERT_NE(screen.any(), nullptr);
    EXPECT_EQ(later.active(), nullptr);
    const int asked = lookups();
    for (int frame = 0; frame < 30; ++frame) {
        h.Step(1);
        same("a frame later");
    }
    EXPECT_EQ(lookups(), asked) << "nothing changed: nothing asked of the scene";

    const int catWalks = cat.walks();
    scene.Find("Panel/Btn")->SetActive(false);
    scene.Find("UI/Screen", true)->SetActive(true);
    same("the button hidden, the screen shown");
    EXPECT_EQ(screen.walks() + panelBtn.walks() + later.walks(), 0) << "a name needs no walk";
    EXPECT_EQ(cat.walks(), catWalks) << "the cat still answers to its tag: no walk";

    // Destroyed: gone after its frame, and the one made in its place is found.
    engine::Destroy(scene.Find("Cat"));
    h.Step(1);
    same("the cat destroyed");
    engine::GameObject& newCat = h.Create("Cat2");
    newCat.setTag("Player");
    h.Create("Later");
    h.Step(1);
    same("a new cat and a late object");
    EXPECT_EQ(cat.active(), &newCat);
    EXPECT_NE(later.active(), nullptr);
    // A tag taken away with nothing else changed is seen too.
    newCat.setTag("Untagged");
    same("the cat untagged");
    EXPECT_EQ(cat.active(), nullptr);
}

// A name two objects share is answered as the finder does: the first active one.
TEST(AutoPlayerKnownObject, ANameTwoObjectsShareIsTheFirstActiveOne) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Twins", "objects": [
        {"name": "Twin", "active": false}, {"name": "Twin"}]})"));
    h.Step(1);
    AutoPlayer::KnownObject twin("Twin");
    const engine::GameObject* second = h.scene().roots()[1];
    EXPECT_EQ(twin.active(), second);
    EXPECT_EQ(twin.any(), h.scene().roots()[0]);
    h.scene().roots()[0]->SetActive(true);
    EXPECT_EQ(twin.active(), h.scene().roots()[0]);
    h.scene().roots()[0]->SetActive(false);
    h.scene().roots()[1]->SetActive(false);
    EXPECT_EQ(twin.active(), nullptr);
}

// A scene load leaves nothing held from the old scene.
TEST(AutoPlayerKnownObject, AnotherSceneIsLookedAtAfresh) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    const char* scene = R"({"scene": "One", "objects": [{"name": "Btn"}]})";
    ASSERT_TRUE(h.LoadSceneJson(scene));
    h.Step(1);
    AutoPlayer::KnownObject btn("Btn");
    const engine::GameObject* first = btn.active();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Two", "objects": [{"name": "Other"}]})"));
    h.Step(1);
    EXPECT_EQ(btn.active(), nullptr);
    ASSERT_TRUE(h.LoadSceneJson(scene));
    h.Step(1);
    EXPECT_EQ(btn.active(), h.scene().Find("Btn"));
    EXPECT_NE(btn.active(), nullptr);
}

// A plan is spread over frames, a bounded number of casts each; a cat moved while it is under
// way is planned for again from where it now is.
TEST_F(AutoPlayerRoom, APlanSpreadOverFramesStartsAgainWhenTheCatMoves) {
    Load(3);
    int planningFrames = 0, most = 0;
    bool moved = false;
    engine::Vec3 movedTo;
    for (int frame = 0; frame < 12 * 60 && player->launches() == 0; ++frame) {
        h->Step();
        most = std::max(most, player->lastFrameCasts());
        if (!player->planning()) continue;
        ++planningFrames;
        if (!moved && planningFrames == 2) {
            // A little further along the bed, still on it.
            engine::GameObject* cat = h->scene().Find("Player");
            movedTo = cat->transform().position() + engine::Vec3{0.3f, 0, 0};
            cat->transform().setPosition(movedTo);
            moved = true;
        }
    }
    ASSERT_TRUE(moved);
    ASSERT_EQ(player->launches(), 1);
    EXPECT_GT(planningFrames, 2) << "a plan takes frames";
    EXPECT_LE(most, AutoPlayer::kCastsPerFrame + 80) << "one launch's prediction at most past it";
    EXPECT_NEAR(player->lastPress().x, movedTo.x, 0.05f) << "pressed where the cat was moved to";
}
