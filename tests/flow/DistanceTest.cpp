/*
 * Exercises how GameManager turns the player's x position into a distance, restarts that count and
 * shows it beside the record, together with small helpers that format numbers and drive HUD
 * widgets. The distance tests place the cat and call UpdateDistance directly, so the effect of one
 * call can be read at once from the field and the texts. Frames are stepped only where a component
 * has to start, update or be destroyed first.
 */
#include <gtest/gtest.h>

#include "engine/render/TextMesh.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "flow/DisplayText.h"
#include "flow/GameManager.h"
#include "flow/NumberText.h"
#include "flow/ScreenInfo.h"
#include "flow/ScrollbarFill.h"
#include "flow/SetScore.h"
#include "game/GameComponents.h"

using namespace Brambury;
using engine::GameObject;
using engine::Vec3;

namespace {

class Distance : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "D", "objects": [
            {"name": "EventManager", "components": [{"type": "EventManager"}]},
            {"name": "Player"},
            {"name": "Texts", "children": [
                {"name": "distance", "components": [{"type": "Text"}]},
                {"name": "record", "components": [{"type": "Text"}]},
                {"name": "lives", "components": [{"type": "Text"}]}]},
            {"name": "Display", "components": [{"type": "ScreenInfo",
                "distanceText": "Texts/distance", "maxDistanceText": "Texts/record",
                "livesText": "Texts/lives"}]},
            {"name": "Marker", "active": false, "components": [{"type": "DisplayText"}],
             "children": [{"name": "distance_text", "components": [{"type": "TextMesh"}]}]}
        ]})"));
        // The manager is not part of the JSON scene, so its references are filled in by hand,
        // before a frame runs.
        gm = &h.Create("GameManagerFull").AddComponent<GameManager>();
        gm->player = h.scene().Find("Player");
        gm->screenInfo = h.scene().Find("Display")->GetComponent<ScreenInfo>();
        // The marker is inactive in the scene; the second argument lets Find reach it all the
        // same.
        gm->maxDistanceMarker = h.scene().Find("Marker", true);
        GameManager::gameStarted = true;
    }
    // The flag is static and outlives the fixture, so it is put back for the tests that follow.
    void TearDown() override { GameManager::gameStarted = false; }
    void PlaceCat(float worldX) { gm->player->transform().setPosition({worldX, 1, 0}); }
    std::string TextOf(const char* path) {
        return h.scene().Find(path)->GetComponent<engine::Text>()->text;
    }
    engine::testing::TestHarness h;
    GameManager* gm = nullptr;
};

}  // namespace

TEST_F(Distance, TheDifferenceIsRoundedHalfToEven) {
    struct Case {
        float catX;  // world units; the spawn is at 0
        float expected;
    };
    // One world unit counts as two distance units. 21.25 gives 42.5, a tie that goes to the even
    // 42; 21.75 gives 43.5 and goes to 44; 21.3 gives 42.6 and rounds plainly to 43; 0.25 gives
    // 0.5 and goes to 0. Rounding halves up would yield 43 and 1 for the first and last cases.
    for (const Case& c : {Case{21.25f, 42}, Case{21.75f, 44}, Case{21.3f, 43}, Case{0.25f, 0}}) {
        gm->distance = c.expected - 0.5f;  // close by: no jump back
        PlaceCat(c.catX);
        gm->UpdateDistance(0, 3);
        EXPECT_FLOAT_EQ(gm->distance, c.expected) << c.catX;
    }
}

TEST_F(Distance, AJumpBackRestartsTheCountAndShowsTheRunAsRecordForOneFrame) {
    gm->distance = 57;
    PlaceCat(0);
    // The cat is 57 units behind the count, so this call restarts it at 0 and writes the finished
    // 57 over the record text, although 40 is passed in. The next call sees no jump, and the 40
    // comes through.
    gm->UpdateDistance(40, 3);
    EXPECT_FLOAT_EQ(gm->distance, 0);
    EXPECT_EQ(TextOf("Texts/record"), "57");
    EXPECT_EQ(TextOf("Texts/distance"), "0");
    EXPECT_EQ(TextOf("Texts/lives"), "3");
    gm->UpdateDistance(40, 3);
    EXPECT_EQ(TextOf("Texts/record"), "40");
}

// The two halves pin the limit: going from 10 to 9 is followed, going from 10 to 8 restarts the
// count at 0.
TEST_F(Distance, SmallBackwardMovesAreFollowed) {
    gm->distance = 10;
    PlaceCat(4.5f);  // r = 9
    gm->UpdateDistance(0, 1);
    EXPECT_FLOAT_EQ(gm->distance, 9);
    gm->distance = 10;
    PlaceCat(4.0f);  // r = 8: more than one unit back
    gm->UpdateDistance(0, 1);
    EXPECT_FLOAT_EQ(gm->distance, 0);
}

TEST_F(Distance, OnTheMenuTheDistanceKeepsItsValue) {
    GameManager::gameStarted = false;
    gm->distance = 12;
    // Would count as 200 in a run. Off a run the distance stays at 12, yet the record text is
    // still refreshed.
    PlaceCat(100);
    gm->UpdateDistance(30, 9);
    EXPECT_FLOAT_EQ(gm->distance, 12);
    EXPECT_EQ(TextOf("Texts/record"), "30");
}

TEST_F(Distance, TheRecordMarkerStandsWhereTheRecordRunEnded) {
    gm->SetInitialPlayerPosition(10);  // 20 distance units
    gm->initMaxDistanceMarker(0);
    EXPECT_EQ(gm->maxDistanceMarkerObject(), nullptr);  // no record, no marker
    // The marker stands at (record + start) / 2 in whole world units: (300 + 20) / 2 = 160, and
    // 301 gives 160.5, which also ends at 160. The label still shows the exact record.
    for (float record : {300.0f, 301.0f}) {
        gm->initMaxDistanceMarker(record);
        GameObject* marker = gm->maxDistanceMarkerObject();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->transform().position(), (Vec3{160, 6.5f, 0})) << record;
        EXPECT_EQ(marker->transform()
                      .Find("distance_text")
                      ->gameObject()
                      .GetComponent<engine::TextMesh>()
                      ->text,
                  NumberText(record));
    }
    // A destroyed marker is replaced at the next placement.
    GameObject* first = gm->maxDistanceMarkerObject();
    // The step lets the destruction take effect before the marker is placed again; first must not
    // be used after it.
    engine::Destroy(*first);
    h.Step();
    gm->initMaxDistanceMarker(302);
    ASSERT_NE(gm->maxDistanceMarkerObject(), nullptr);
    EXPECT_EQ(gm->maxDistanceMarkerObject()->transform().position().x, 161);
}

TEST_F(Distance, GameStartedResetsTheRunTextsAndShowsTheOverlay) {
    h.Step();
    gm->screenInfo->hud = &h.Create("Hud");
    gm->screenInfo->hud->SetActive(false);
    // A leftover value, so the 0 expected below can only come from the event.
    h.scene().Find("Texts/distance")->GetComponent<engine::Text>()->text = "99";
    EventManager::TriggerEvent("GAME_STARTED");
    EXPECT_EQ(TextOf("Texts/distance"), "0");
    EXPECT_TRUE(gm->screenInfo->hud->activeSelf());
}

TEST(NumberTexts, PlainDecimalForm) {
    EXPECT_EQ(NumberText(57), "57");
    EXPECT_EQ(NumberText(-3), "-3");
    EXPECT_EQ(NumberText(57.5f), "57.5");
    EXPECT_EQ(NumberText(0), "0");
}

// A score set before the first frame is held back and appears once the component has started;
// later scores reach the label immediately, without a step.
TEST(HudWidgets, SetScoreWaitsForItsStartTheFirstTime) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    GameObject& text = h.Create("Text_High_Score");
    auto& label = text.AddComponent<engine::Text>();
    auto& score = h.Create("Screen").AddComponent<SetScore>();
    score.SetScoreValue(57);
    EXPECT_EQ(label.text, "");
    h.Step();
    EXPECT_EQ(label.text, "57");
    score.SetScoreValue(12);
    EXPECT_EQ(label.text, "12");
}

TEST(HudWidgets, TheFillEndsJustShortOfTheHandle) {
    RegisterGameComponents();
    engine::testing::TestHarness h;
    auto& handle = h.Create("Handle").AddComponent<engine::RectTransform>();
    GameObject& fillObject = h.Create("Fill");
    auto& fill = fillObject.AddComponent<engine::RectTransform>();
    fill.anchorMax = {0.8f, 1};
    // With the object inactive, ScrollbarFill is not created until handle, fill and the 0.8 anchor
    // are in place. Added to an active object, it would start with null pointers.
    fillObject.SetActive(false);
    auto& bar = fillObject.AddComponent<ScrollbarFill>();
    bar.handle = &handle;
    bar.fill = &fill;
    fillObject.SetActive(true);  // created now: remembers the fill's upper anchor
    handle.anchorMax = {0, 1};
    h.Step();
    // The fill's x is the remembered 0.8 times the handle's x, less 0.02. A handle at 0 therefore
    // gives -0.02, not clamped to 0, and a handle at 0.5 gives 0.38.
    EXPECT_FLOAT_EQ(fill.anchorMax.x, -0.02f);
    handle.anchorMax = {0.5f, 1};
    h.Step();
    EXPECT_FLOAT_EQ(fill.anchorMax.x, 0.8f * 0.5f - 0.02f);
    EXPECT_FLOAT_EQ(fill.anchorMax.y, 1);
}
