// What a player sees of the cat in play, drawn headless at the phone-like 1280x720: how large
// the cat reads, the aim, the flight, the landing and a death. The PNGs are kept (in
// $BRAMBURY_SCREENSHOT_DIR, else a temporary folder) for people to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "DrawnGame.h"
#include "engine/core/Time.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/RectTransform.h"
#include "player/ArcDots.h"
#include "player/Camera2DFollow.h"
#include "player/LandingFeel.h"
#include "player/PlayerStats.h"
#include "stage/AccessoriesScript.h"
#include "stage/ScarfTrail.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

/// A rectangle of screen pixels, rows from the top.
struct PixelBox {
    int left = 0, top = 0, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left; }
};

class GameFeelShot : public DrawnGame {
protected:
    GameFeelShot() : DrawnGame("brambury-feel") {}
    void TearDown() override {
        engine::Time::timeScale = 1;
        DrawnGame::TearDown();
    }
    /// Draws the next frame into memory.
    std::vector<uint8_t> Capture() {
        Draw();
        return render->capturedPixels();
    }
    /// Draws the next frame and keeps it as `file`.
    void Shot(const std::string& file) {
        Draw();
        Keep(file);
    }
    /// The cat's own picture on screen (its accessories left out): the pixels that change
    /// when its sprite is hidden, with the game stopped so nothing else moves between the two
    /// frames. Searched within 300 pixels of where the cat stands.
    PixelBox CatOnScreen() {
        const float scale = engine::Time::timeScale;
        engine::Time::timeScale = 0;
        auto* sprite = scene().Find("Player/cat_dummy")->GetComponent<engine::SpriteRenderer>();
        const std::vector<uint8_t> with = Capture();
        sprite->setEnabled(false);
        const std::vector<uint8_t> without = Capture();
        sprite->setEnabled(true);
        engine::Time::timeScale = scale;

        const engine::Vec3 at =
            engine::Camera::main()->WorldToScreenPoint(Cat().transform().position());
        const int cx = static_cast<int>(at.x), cy = kHeight - static_cast<int>(at.y);
        PixelBox box{kWidth, kHeight, -1, -1};
        for (int y = std::max(0, cy - 300); y < std::min(kHeight, cy + 300); ++y)
            for (int x = std::max(0, cx - 300); x < std::min(kWidth, cx + 300); ++x) {
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
                int change = 0;
                for (int c = 0; c < 3; ++c)
                    change = std::max(change, std::abs(int(with[i + c]) - int(without[i + c])));
                if (change < 24) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        if (box.empty()) return {};
        return box;
    }

    /// Draws the next frame as `file` and prints where the cat stands in it.
    void DressedShot(const std::string& file) {
        Shot(file);
        const engine::Vec3 at =
            engine::Camera::main()->WorldToScreenPoint(Cat().transform().position());
        std::cout << file << ": the cat at " << static_cast<int>(at.x) << ", "
                  << kHeight - static_cast<int>(at.y) << "\n";
    }

    /// The cat's size on screen, printed for people reading the run.
    PixelBox MeasureCat(const std::string& what) {
        const PixelBox cat = CatOnScreen();
        std::cout << "the cat " << what << ": " << cat.width() << " x " << cat.height()
                  << " pixels\n";
        return cat;
    }
};

}  // namespace

// At rest in play the cat stands at least a tenth of the frame high, so it reads on a phone;
// the menu keeps its wide framing.
TEST_F(GameFeelShot, TheCatReadsLargeAtRest) {
    StorePlayer(0, 9);
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    const float menuView = engine::Camera::main()->fieldOfView;
    StartRun();
    Seconds(4);  // lands, and the camera settles on it
    ASSERT_TRUE(CatBody().velocity().magnitude() < 0.1f) << "the cat is at rest";
    const PixelBox cat = CatOnScreen();
    std::cout << "the cat at rest: " << cat.width() << " x " << cat.height() << " pixels\n";
    EXPECT_GE(cat.height(), kHeight / 10);
    EXPECT_LE(cat.height(), kHeight / 4) << "and still leaves the room to be seen";
    Shot("Feel-rest.png");

    // The settings screen opened from a pause is a menu station again: its framing comes
    // back, and the play view after it.
    const float playView = engine::Camera::main()->fieldOfView;
    EXPECT_LT(playView, menuView);
    Click("BtnPause");
    Seconds(0.5);
    Click("BtnPauseSettings");
    Seconds(1.5);
    EXPECT_FLOAT_EQ(engine::Camera::main()->fieldOfView, menuView);
    Click("BtnSettingsBack");
    Seconds(1.5);
    EXPECT_FLOAT_EQ(engine::Camera::main()->fieldOfView, playView);
}

// The record flag stands in the play view, its number on the cloth, clear of the pole and of
// the display at the top.
TEST_F(GameFeelShot, TheRecordFlagReadsInThePlayView) {
    StartARun(12, 9);  // the flag a few units ahead of the cat
    Seconds(3);
    Shot("Feel-record-flag.png");
    engine::GameObject* marker = scene().Find("MaxDistanceMarker(Clone)");
    if (!marker) marker = scene().Find("MaxDistanceMarker");
    ASSERT_TRUE(marker);
    auto* text =
        marker->transform().Find("distance_text")->gameObject().GetComponent<engine::TextMesh>();
    auto* flag =
        marker->transform().Find("flag")->gameObject().GetComponent<engine::SpriteRenderer>();
    ASSERT_EQ(text->text, "12");
    engine::Camera* camera = engine::Camera::main();
    const engine::Bounds number = text->bounds(), picture = flag->bounds();
    const engine::Vec3 low = camera->WorldToScreenPoint(number.min());
    const engine::Vec3 high = camera->WorldToScreenPoint(number.max());
    // On screen, under the display's bar.
    const float bar =
        scene().Find("UI/HUD/TopBar")->GetComponent<engine::RectTransform>()->canvasRect().yMin();
    EXPECT_GT(low.x, 0);
    EXPECT_LT(high.x, kWidth);
    EXPECT_GT(low.y, 0);
    EXPECT_LT(high.y, bar) << "the number is under the display";
    // On the cloth (the top quarter of the picture, right of the pole).
    const float pole = marker->transform().position().x + 0.1f;
    EXPECT_GT(number.min().x, pole) << "the number clear of the pole";
    EXPECT_LT(number.max().x, picture.max().x);
    EXPECT_LT(number.max().y, picture.max().y);
    EXPECT_GT(number.min().y, picture.max().y - picture.size().y / 4);
    // Standing on the floor, behind the furniture and in front of the wall.
    EXPECT_NEAR(picture.min().y, 0, 0.05f);
    EXPECT_GT(picture.center.z, 0);
    EXPECT_LT(picture.center.z,
              scene().Find("Backgrounds/first_background")->transform().position().z);
}

// Held pulls, weak, flat and full: the marker sits at the pull point (no further than the
// longest pull), the band from the cat to it grows thicker and brighter with the pull, and
// the dotted arc shows the flight, fading with distance; a flat pull's arc falls from the
// cat's height. Releasing hides it all.
TEST_F(GameFeelShot, TheAimShowsThePullAndTheArc) {
    StorePlayer(0, 9);
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    Seconds(3);
    struct Case {
        const char* name;
        engine::Vec2 pull;
        bool flat;
    };
    float lastWidth = 0, lastAlpha = 0;
    engine::GameObject& marker = *scene().Find("PlayerManager/Aim/marker", true);
    auto& band =
        *scene().Find("PlayerManager/Aim/band", true)->GetComponent<engine::LineRenderer>();
    auto& dots = *scene().Find("Player/Preview")->GetComponent<Brambury::ArcDots>();
    for (const Case& c : {Case{"weak", {0.5f, 0.25f}, false}, Case{"flat", {1.6f, 0}, true},
                          Case{"full", {3.0f, 1.6f}, false}}) {
        SCOPED_TRACE(c.name);
        const engine::Vec3 cat = Cat().transform().position();
        PressAndPull(c.pull);
        Step(6);
        Shot(std::string("Feel-aim-") + c.name + ".png");
        MeasureCat(std::string("aiming, ") + c.name + " pull");

        ASSERT_TRUE(marker.activeInHierarchy());
        const engine::Vec3 pull = marker.transform().position() - cat;
        EXPECT_LE(pull.magnitude(), Brambury::PlayerControllerPerspective::MAX_MAGNITUDE + 1e-3f);
        EXPECT_NEAR(
            pull.magnitude(),
            std::min(c.pull.magnitude(), Brambury::PlayerControllerPerspective::MAX_MAGNITUDE),
            0.05f);
        ASSERT_TRUE(band.gameObject().activeInHierarchy());
        EXPECT_GT(band.startWidth, lastWidth) << "thicker with the pull";
        EXPECT_GT(band.startColor.a, lastAlpha) << "brighter with the pull";
        lastWidth = band.startWidth;
        lastAlpha = band.startColor.a;

        std::vector<engine::SpriteRenderer*> shown;
        for (const auto& d : dots.dots())
            if (d && d->gameObject().activeInHierarchy()) shown.push_back(d.get());
        ASSERT_GE(shown.size(), 8u) << "the arc is drawn";
        EXPECT_GT(shown.front()->color.a, shown.back()->color.a) << "and fades with distance";
        EXPECT_GT(shown.back()->transform().position().x, cat.x + 0.1f) << "ahead of the cat";
        if (c.flat) {
            EXPECT_LT(shown.back()->transform().position().y, cat.y - 1) << "falling";
        }

        engine::TestPointer::Up();
        Step(2);
        EXPECT_FALSE(marker.activeInHierarchy());
        EXPECT_FALSE(band.gameObject().activeInHierarchy());
        for (const auto& d : dots.dots())
            EXPECT_FALSE(d->gameObject().activeInHierarchy());
        ASSERT_TRUE(Until(
            [&] {
                return Controller().playerStats->canJump &&
                       CatBody().velocity().magnitude() < 0.05f;
            },
            5));
        Seconds(1.5);
    }
}

// A death: the camera shakes, the cat squashes and stretches, then shrinks and fades with its
// accessories (none stays behind at full strength); the restart that follows, silent or from
// the record screen's Play again, never shows a shrunk or flattened cat on the spawn point.
TEST_F(GameFeelShot, ADeathPopsAndTheRestartShowsAWholeCat) {
    struct Case {
        const char* name;
        int record;      ///< 1: the run sets a new one
        int livesTaken;  ///< the record screen's restart takes two
    };
    for (const Case& c : {Case{"play again", 1, 2}, Case{"silent restart", 500, 1}}) {
        SCOPED_TRACE(c.name);
        StartARun(c.record, 5);
        ExpectALaunchFlies();  // away from the spawn point
        if (c.record == 1) {
            // Further on, past the record, in the air above the furniture.
            Cat().transform().setPosition(Cat().transform().position() + engine::Vec3{8, 2.5f, 0});
            Step(3);
        }
        engine::GameObject& picture = *scene().Find("Player/cat_dummy");
        auto* sprite = picture.GetComponent<engine::SpriteRenderer>();
        auto* follow = engine::Camera::main()->GetComponent<Brambury::Camera2DFollow>();
        const int lives = Game().GetLives();
        KillTheCat();
        Seconds(0.1);
        EXPECT_GT(follow->shakeOffset().magnitude(), 0.01f) << "the camera shakes";
        Shot(std::string("Feel-death-") + (c.record == 1 ? "record" : "silent") + ".png");
        const engine::Vec3 popped = picture.transform().localScale();
        EXPECT_NE(popped.x, popped.y) << "squashed or stretched, not flattened";
        std::cout << "the cat's picture 0.1 s into its death: scaled " << popped.x << " x "
                  << popped.y << "\n";
        Seconds(0.4);
        EXPECT_LT(sprite->color.a, 0.6f);
        for (auto* accessory : scene()
                                   .Find("Player/cat_dummy/accessories")
                                   ->GetComponentsInChildren<engine::SpriteRenderer>())
            EXPECT_FLOAT_EQ(accessory->color.a, sprite->color.a) << accessory->gameObject().name();
        EXPECT_EQ(follow->shakeOffset(), engine::Vec3::zero()) << "the shake is over";
        MeasureCat("half a second into its death");

        if (c.record == 1) {
            // The record screen pops in rather than appearing in one frame.
            ASSERT_TRUE(Until([&] { return Shown("UI/VictoryScreen/Window"); }, 2));
            engine::Transform& window = scene().Find("UI/VictoryScreen/Window")->transform();
            Step(3);
            EXPECT_LT(window.localScale().x, 1) << "still growing";
            Shot("Feel-record-screen-in.png");
            Seconds(0.6);
            EXPECT_EQ(window.localScale(), (engine::Vec3{1, 1, 1}));
            Shot("Feel-record-screen.png");
            ASSERT_TRUE(Until(
                [&] { return engine::InputSystem::ResolveClick("BtnPlayAgain").has_value(); }, 5));
            Seconds(1);
            const auto button = engine::InputSystem::ResolveClick("BtnPlayAgain");
            Click("BtnPlayAgain");
            // It pops out over the restarted run, and a second tap meanwhile restarts nothing.
            const int afterOne = Game().GetLives();
            EXPECT_TRUE(Shown("UI/VictoryScreen/Window"));
            engine::TestPointer::Click(*button);
            Step(12);
            EXPECT_LT(window.localScale().x, 1) << "shrinking";
            Shot("Feel-record-screen-out.png");
            EXPECT_EQ(Game().GetLives(), afterOne);
            Seconds(0.2);
            EXPECT_FALSE(Shown("UI/VictoryScreen"));
        }
        const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
        bool back = false;
        for (int frame = 0; frame < 120; ++frame) {
            Step();
            if ((Cat().transform().position() - spawn).magnitude() > 0.1f) continue;
            back = true;
            const engine::Vec3 scale = picture.transform().localScale();
            EXPECT_GE(std::min(scale.x, scale.y), 0.45f) << "frame " << frame << " of the restart";
        }
        EXPECT_TRUE(back) << "the run restarted";
        EXPECT_EQ(Game().GetLives(), lives - c.livesTaken);
        Seconds(1);
        EXPECT_FLOAT_EQ(sprite->color.a, 1);
        EXPECT_EQ(picture.transform().localScale(), (engine::Vec3{1, 1, 1}));
        h->engine().LoadEmptyScene();
        TearDown();
        SetUp();
    }
}

// A full launch, drawn rising, falling and landing: the landing squashes the cat for a moment
// and puffs dust out on both sides of its feet, gone again half a second later.
TEST_F(GameFeelShot, TheFlightAndTheLanding) {
    StartARun(500, 9);
    Seconds(2);
    auto& feel = *Cat().GetComponent<Brambury::LandingFeel>();
    engine::GameObject& picture = *scene().Find("Player/cat_dummy");
    Launch({2.0f, 1.6f});
    Seconds(0.15);
    Shot("Feel-flight-rising.png");
    MeasureCat("rising");
    ASSERT_TRUE(Until([&] { return CatBody().velocity().y < -1.5f; }, 2));
    Step(3);
    Shot("Feel-flight-falling.png");
    MeasureCat("falling");
    ASSERT_TRUE(Until([&] { return feel.squashNow() > 0; }, 3)) << "the landing squashes";
    Step(2);
    Shot("Feel-landing.png");
    MeasureCat("landing");
    const engine::Vec3 scale = picture.transform().localScale();
    EXPECT_GT(scale.x, scale.y) << "wider than tall for a moment";
    const engine::Vec3 feet = Cat().transform().position() - engine::Vec3{0, 0.45f, 0};
    int left = 0, right = 0;
    for (const auto& puff : feel.puffs()) {
        ASSERT_TRUE(puff->gameObject().activeInHierarchy());
        const engine::Vec3 at = puff->transform().position();
        EXPECT_LT(std::fabs(at.y - feet.y), 0.4f) << "at the feet";
        (at.x < feet.x ? left : right)++;
    }
    EXPECT_GE(left, 1);
    EXPECT_GE(right, 1);
    Seconds(0.6);
    for (const auto& puff : feel.puffs())
        EXPECT_FALSE(puff->gameObject().activeInHierarchy());
    EXPECT_EQ(feel.squashNow(), 0);
    EXPECT_EQ(picture.transform().localScale(), (engine::Vec3{1, 1, 1}));
}

// The cat dressed in glasses, a bow tie, a party hat and a scarf, drawn at rest, crouched for a
// pull, rising, at the top of the flight, falling, landing and in its death: the accessories
// stay on its head and neck in every picture, and the scarf streams back from the neck in
// flight.
TEST_F(GameFeelShot, TheAccessoriesInEveryPicture) {
    StartARun(500, 9);
    auto& dress = *Cat().GetComponent<StageGenerator::AccessoriesScript>();
    auto only = [](std::vector<engine::Ref<engine::GameObject>>& candidates, const char* name) {
        std::erase_if(candidates, [name](const auto& c) { return !c || c->name() != name; });
        ASSERT_EQ(candidates.size(), 1u) << name;
    };
    only(dress.eyesTemplates, "glasses");
    only(dress.chinTemplates, "bowtie");
    only(dress.headTemplates, "partyhat");
    only(dress.bodyTemplates, "scarf");
    dress.Randomize();
    Seconds(2);
    ASSERT_NE(dress.hinge(), nullptr);
    auto* scarf = dress.hinge()->gameObject().GetComponentInChildren<Brambury::ScarfTrail>();
    ASSERT_NE(scarf, nullptr);
    DressedShot("Feel-dressed-rest.png");
    PressAndPull({2.0f, 1.6f});
    Step(6);
    DressedShot("Feel-dressed-crouch.png");
    engine::TestPointer::Up();
    Step();
    Seconds(0.1);
    DressedShot("Feel-dressed-rising.png");
    EXPECT_LT(scarf->direction().x, -0.3f) << "the scarf streams back";
    ASSERT_TRUE(Until([&] { return std::fabs(CatBody().velocity().y) < 0.8f; }, 2));
    DressedShot("Feel-dressed-top.png");
    ASSERT_TRUE(Until([&] { return CatBody().velocity().y < -1.5f; }, 2));
    Step(3);
    DressedShot("Feel-dressed-falling.png");
    EXPECT_GT(scarf->direction().y, -0.6f) << "blown up by the fall";
    auto& feel = *Cat().GetComponent<Brambury::LandingFeel>();
    ASSERT_TRUE(Until([&] { return feel.squashNow() > 0; }, 3)) << "the landing squashes";
    Step(1);
    DressedShot("Feel-dressed-landing.png");
    Seconds(1);
    KillTheCat();
    Seconds(0.15);
    DressedShot("Feel-dressed-death.png");
}
