/*
 * Checks where UI elements land and how a canvas scales, by building small scenes in code and
 * comparing the results with figures worked out by hand. The table-driven tests build a new
 * fixture for each row, so one row's changes can't reach the next. Positions are in canvas units
 * with y growing upwards, and on the default 1280 × 720 screen one unit is one pixel. Some tests
 * ask for a placement without stepping a frame, others step first. The last test gives the loader
 * faulty scene text and searches its error message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

using namespace engine;
using engine::uitest::UiFixture;

namespace {
// Compares the four parts separately and without stopping, so a failure shows every part that is
// off. The failure is reported from inside this helper, so the caller's text is what tells which
// case it was.
void ExpectRect(const Rect& r, const Rect& want, const std::string& what) {
    EXPECT_NEAR(r.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(r.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(r.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(r.height, want.height, 1e-3f) << what;
}
}  // namespace

// The size is the parent's size times the anchor span, plus sizeDelta. The pivot is then put at
// the same fraction of the anchor span, moved by anchoredPosition. For the margin case: width 400
// * 1 - 20 = 380, pivot x 100 + 200 = 300, left edge 300 - 190 = 110.
TEST(RectTransform, RectIsComputedFromTheParentRect) {
    struct Case {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect want;
    };
    // The parent spans x 100..500, y 50..250 of the canvas.
    const Case cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 40},
         {250, 130, 100, 40}},
        {"pinned bottom-left, pivot at its corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 20},
         {50, 50},
         {110, 70, 50, 50}},
        {"pinned top-right, pivot at its corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {50, 50},
         {440, 190, 50, 50}},
        {"stretched with a margin",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -20},
         {110, 60, 380, 180}},
        {"stretched across, fixed height at the top",
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, -5},
         {0, 30},
         {100, 215, 400, 30}},
        {"slider fill at 30 %",
         {0, 0},
         {0.3f, 1},
         {0.5f, 0.5f},
         {0, 0},
         {0, 0},
         {100, 50, 120, 200}},
    };
    for (const Case& c : cases) {
        UiFixture f;
        GameObject& canvas = f.h.Create("Canvas");
        canvas.AddComponent<Canvas>();
        GameObject& parent = f.h.Create("Parent", &canvas.transform());
        auto& prt = parent.AddComponent<RectTransform>();
        // With anchors and pivot at the bottom-left, anchoredPosition is the parent's corner in
        // canvas units, which gives the x 100..500 and y 50..250 that the table relies on.
        prt.SetAnchors({0, 0}, {0, 0});
        prt.pivot = {0, 0};
        prt.anchoredPosition = {100, 50};
        prt.sizeDelta = {400, 200};
        GameObject& child = f.h.Create("Child", &parent.transform());
        auto& rt = child.AddComponent<RectTransform>();
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.anchoredPosition;
        rt.sizeDelta = c.sizeDelta;
        // No frame is stepped before this, so the rectangle has to be worked out from the fields
        // when asked.
        ExpectRect(rt.canvasRect(), c.want, c.what);
    }
}

// Halving the 400 × 200 dialog about its centre leaves x 540..740, y 310..410. The button's corner
// stays on the dialog's right edge, so its 50 scaled units start at 740 - 50 = 690. Its own size()
// remains the unscaled 100.
TEST(RectTransform, LocalScaleShrinksTheSubtreeAboutThePivot) {
    UiFixture f;
    GameObject& canvas = f.h.Create("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& dialog = f.h.Create("Dialog", &canvas.transform());
    auto& drt = dialog.AddComponent<RectTransform>();
    drt.sizeDelta = {400, 200};  // centred on (640, 360)
    dialog.transform().setLocalScale({0.5f, 0.5f, 1});
    GameObject& ok = f.h.Create("Ok", &dialog.transform());
    auto& ort = ok.AddComponent<RectTransform>();
    ort.SetAnchors({1, 0}, {1, 0});
    ort.pivot = {1, 0};
    ort.sizeDelta = {100, 50};
    ExpectRect(drt.canvasRect(), {540, 310, 200, 100}, "dialog");
    ExpectRect(ort.canvasRect(), {690, 310, 50, 25}, "button in the corner");
    EXPECT_NEAR(ort.size().x, 100, 1e-3f);
}

// What an element's placement is made of is kept between frames (which canvas and elements
// are above it, its canvas groups and scroll views): every change of those, of a field, of a
// transform or of the screen must show in the next answer. Each case asks once before the
// change, so a kept answer that missed the change would be seen.
TEST(RectTransform, PlacementFollowsEveryChangeAfterItWasAsked) {
    struct Parts {
        UiFixture& f;
        Canvas& canvas;
        RectTransform& panel;
        GameObject& holder;  // no RectTransform: passes the panel's rectangle on
        RectTransform& item;
        RectTransform& other;
    };
    // The expected state after the change. The defaults are those of the unchanged scene, so a row
    // spells out scale, alpha or clipping only where its change affects them.
    struct Case {
        const char* what;
        void (*change)(Parts&);
        Rect item;
        float scale = 1;
        float alpha = 1;
        bool clipped = false;
    };
    // The item fills whatever rectangle is above it, less 10 units on each side, so its rectangle
    // shows which ancestor was used. Unchanged, that is the 400 × 200 panel at (100, 50), giving
    // 380 × 180 at (110, 60). With the panel's RectTransform gone it is the whole 1280 × 720
    // canvas, giving 1260 × 700 at (10, 10).
    const Case cases[] = {
        {"nothing", [](Parts&) {}, {110, 60, 380, 180}},
        {"the parent's size",
         [](Parts& p) {
             p.panel.sizeDelta = {200, 100};
         },
         {110, 60, 180, 80}},
        {"the parent's transform",
         [](Parts& p) {
             // The transform's local position is added to what the anchors give: 110 + 10 = 120.
             p.panel.transform().setLocalPosition({10, 0, 0});
         },
         {120, 60, 380, 180}},
        {"a RectTransform on the holder",
         [](Parts& p) {
             // The holder now has a rectangle of its own, 300 × 100 centred in the panel at (150,
             // 100), and the item takes its margin from that one.
             auto& rt = p.holder.AddComponent<RectTransform>();
             rt.SetAnchors({0, 0}, {1, 1});
             rt.sizeDelta = {-100, -100};
         },
         {160, 110, 280, 80}},
        {"another parent",
         [](Parts& p) { p.item.transform().SetParent(&p.other.transform(), false); },
         {610, 310, 180, 80}},
        {"the parent's RectTransform destroyed",
         [](Parts& p) { Destroy(p.panel); },
         {10, 10, 1260, 700}},
        {"a larger screen",
         [](Parts& p) {
             // Twice the screen in both directions doubles the scale factor, while the rectangle
             // in canvas units stays as it was.
             p.f.null->SetOutputSize({2560, 1440});
         },
         {110, 60, 380, 180},
         2},
        {"a canvas group above",
         [](Parts& p) { p.panel.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f; },
         {110, 60, 380, 180},
         1,
         0.5f},
        {"a scroll view above",
         [](Parts& p) { p.panel.gameObject().AddComponent<ScrollRect>(); },
         {110, 60, 380, 180},
         1,
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiFixture f;
        GameObject& canvasObject = f.h.Create("Canvas");
        Canvas& canvas = canvasObject.AddComponent<Canvas>();
        GameObject& panel = f.h.Create("Panel", &canvasObject.transform());
        auto& prt = panel.AddComponent<RectTransform>();
        prt.SetAnchors({0, 0}, {0, 0});
        prt.pivot = {0, 0};
        prt.anchoredPosition = {100, 50};
        prt.sizeDelta = {400, 200};
        GameObject& holder = f.h.Create("Holder", &panel.transform());
        GameObject& item = f.h.Create("Item", &holder.transform());
        auto& irt = item.AddComponent<RectTransform>();
        irt.SetAnchors({0, 0}, {1, 1});
        irt.sizeDelta = {-20, -20};
        Image& image = item.AddComponent<Image>();
        GameObject& other = f.h.Create("Other", &canvasObject.transform());
        auto& ort = other.AddComponent<RectTransform>();
        ort.SetAnchors({0, 0}, {0, 0});
        ort.pivot = {0, 0};
        ort.anchoredPosition = {600, 300};
        ort.sizeDelta = {200, 100};
        // The step and the checks after it make every kept answer exist before the change. Without
        // them the later checks would pass even if nothing noticed changes.
        f.h.Step();
        Rect clip;
        ExpectRect(image.placement().rect, {110, 60, 380, 180}, "before");
        EXPECT_FLOAT_EQ(image.drawnColor().a, 1);
        EXPECT_FALSE(image.ClipRect(clip));
        EXPECT_FLOAT_EQ(canvas.scaleFactor(), 1);

        // The checks after the change use the item, its image and the canvas but not the panel,
        // since one case destroys the panel's RectTransform.
        Parts parts{f, canvas, prt, holder, irt, ort};
        c.change(parts);
        f.h.Step();
        // The element and its image are asked separately, so that neither can lag behind the
        // other.
        ExpectRect(irt.canvasRect(), c.item, "the element");
        ExpectRect(image.placement().rect, c.item, "its image");
        EXPECT_FLOAT_EQ(canvas.scaleFactor(), c.scale);
        EXPECT_FLOAT_EQ(image.drawnColor().a, c.alpha);
        EXPECT_EQ(image.ClipRect(clip), c.clipped);
        // No viewport was assigned to the added scroll view, so the clip is the panel's own
        // rectangle.
        if (c.clipped) ExpectRect(clip, {100, 50, 400, 200}, "the clip");
    }
}

// The scale blends the ratios of screen to reference size, here 1280 × 720: match 0 takes the
// width's, 1 the height's. Between them the mean is geometric: 1920 × 720 at 0.5 gives sqrt(1.5 *
// 1), about 1.225, and not 1.25.
TEST(Canvas, ScreenSpaceScaleFollowsTheReferenceResolution) {
    struct Case {
        Vec2 screen;
        float match;
        float scale;
    };
    const Case cases[] = {
        {{1280, 720}, 0.5f, 1},
        {{2560, 1440}, 0.5f, 2},
        {{1920, 720}, 0, 1.5f},
        {{1920, 720}, 1, 1},
        {{1920, 720}, 0.5f, std::sqrt(1.5f)},
        {{720, 1280}, 0, 0.5625f},
    };
    for (const Case& c : cases) {
        UiFixture f(c.screen);
        GameObject& go = f.h.Create("Canvas");
        Canvas& canvas = go.AddComponent<Canvas>();
        canvas.matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-4f) << c.screen.x << "x" << c.screen.y;
        const Rect r = canvas.rect();
        // Whatever the scale, the canvas has to cover the screen exactly: at scale 2 a 2560 pixel
        // wide screen is 1280 units.
        EXPECT_NEAR(r.width * c.scale, c.screen.x, 1e-2f);
        EXPECT_NEAR(r.height * c.scale, c.screen.y, 1e-2f);
        Vec2 screen;
        ASSERT_TRUE(canvas.CanvasToScreen({100, 50}, screen));
        EXPECT_NEAR(screen.x, 100 * c.scale, 1e-3f);
        Vec2 back;
        // Feeding the screen point back must return the canvas point, which shows that the two
        // conversions are inverses.
        ASSERT_TRUE(canvas.ScreenToCanvas(screen, back));
        EXPECT_NEAR(back.y, 50, 1e-3f);
    }
}

// Only the name of the faulty field is looked for, so the rest of the message can be reworded
// freely.
TEST(Canvas, SceneFileMistakesAreReportedWithTheirPath) {
    UiFixture f;
    std::string error;
    EXPECT_FALSE(f.h.LoadSceneJson(R"({"scene": "Bad", "objects": [{"name": "C",
        "components": [{"type": "Canvas", "renderMode": "screen"}]}]})",
                                   &error));
    EXPECT_NE(error.find("renderMode"), std::string::npos) << error;
    EXPECT_FALSE(f.h.LoadSceneJson(R"({"scene": "Bad", "objects": [{"name": "T",
        "components": [{"type": "Text", "alignment": "centre"}]}]})",
                                   &error));
    // The string still held the first message before this load, and that one names renderMode, so
    // finding alignment proves that the error was replaced.
    EXPECT_NE(error.find("alignment"), std::string::npos) << error;
}
