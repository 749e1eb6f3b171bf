/*
 * Drives sliders, toggles, scroll views, layout groups and scrollbars through setters and a
 * simulated pointer, then checks values, notifications and geometry. The slider tests load
 * menu.json, while the others build their scenes in code, with Flags and List as shared builders.
 * Pointer calls only set the state, and a frame step must follow before a widget reacts. Unless a
 * canvas is scaled, and none is here, pointer pixels and canvas units are the same numbers, so
 * expected values follow directly from the rectangles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/VerticalLayoutGroup.h"

using namespace engine;
using engine::uitest::UiFixture;

TEST(Slider, SettingTheValueFiresTheListenerOnceAndNotWhenUnchanged) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Slider& s = f.Get<Slider>("Volume");
    EXPECT_FLOAT_EQ(s.value(), 0.25f) << "read from the scene file without a notification";
    std::vector<float> heard;
    // The listener is added after loading, so the counts below cover only changes made by this
    // test.
    s.onValueChanged.AddListener(s, [&](float v) { heard.push_back(v); });
    s.setValue(0.6f);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FLOAT_EQ(heard[0], 0.6f);
    s.setValue(0.6f);
    EXPECT_EQ(heard.size(), 1u) << "unchanged";
    // Out of range on purpose. The value is limited to 1 first, and as that differs from 0.6 the
    // listener hears 1 and not 7.
    s.setValue(7);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FLOAT_EQ(heard[1], 1.0f) << "clamped";
    // 0.1 differs from the current 1, so the silence comes from the call itself and not from an
    // unchanged value.
    s.SetValueWithoutNotify(0.1f);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_FLOAT_EQ(s.value(), 0.1f);
}

// The fill keeps its left anchor at 0 and moves the right one to the value, so it stretches. The
// handle has both anchors at the value, so it moves without changing width.
TEST(Slider, FillAndHandleAnchorsFollowTheValue) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Slider& s = f.Get<Slider>("Volume");
    RectTransform& fill = *s.fillRect;
    RectTransform& handle = *s.handleRect;
    // These hold before any setter is called: the value read from the scene must already have
    // reached the anchors.
    EXPECT_FLOAT_EQ(fill.anchorMax.x, 0.25f);
    EXPECT_FLOAT_EQ(handle.anchorMin.x, 0.25f);
    EXPECT_FLOAT_EQ(handle.anchorMax.x, 0.25f);
    s.setValue(0.8f);
    EXPECT_FLOAT_EQ(fill.anchorMax.x, 0.8f);
    EXPECT_FLOAT_EQ(fill.anchorMin.x, 0.0f);
    EXPECT_FLOAT_EQ(handle.anchorMax.x, 0.8f);
    // The fill spans from the fill area's left edge (x 440) to 80 % of its 400 units.
    const Rect r = fill.canvasRect();
    EXPECT_NEAR(r.x, 440, 1e-3f);
    EXPECT_NEAR(r.width, 320, 1e-3f);
}

TEST(Slider, PressJumpsToThePointerAndDragMovesTheValue) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Slider& s = f.Get<Slider>("Volume");
    int calls = 0;
    s.onValueChanged.AddListener(s, [&](float) { ++calls; });
    // The track spans x 440..840 at y 260.
    TestPointer::Down({740, 260});
    f.h.Step();
    // (740 - 440) / 400 = 0.75, so the press alone sets the value, with no drag needed.
    EXPECT_NEAR(s.value(), 0.75f, 1e-4f);
    EXPECT_EQ(calls, 1);
    // The pointer also drifts 2 units in y, which a horizontal slider leaves out: only x counts,
    // (540 - 440) / 400 = 0.25.
    TestPointer::Move({540, 262});
    f.h.Step();
    EXPECT_NEAR(s.value(), 0.25f, 1e-4f);
    TestPointer::Move({2000, 262});
    f.h.Step();
    EXPECT_FLOAT_EQ(s.value(), 1.0f);
    TestPointer::Up();
    f.h.Step();
    // One call each for the press, the drag and the drag past the end. The release adds none.
    EXPECT_EQ(calls, 3);
    // x 440 is the left end and would give 0 if the drag were still going on.
    TestPointer::Move({440, 260});
    f.h.Step();
    EXPECT_FLOAT_EQ(s.value(), 1.0f) << "no drag after the release";
}

// The click lands where an active slider would jump to 0.75, so the 0.25 from the scene file shows
// that the press was ignored.
TEST(Slider, NonInteractableSliderIgnoresThePointer) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Slider& s = f.Get<Slider>("Volume");
    s.setInteractable(false);
    f.Click({740, 260});
    EXPECT_FLOAT_EQ(s.value(), 0.25f);
}

namespace {
// Four flags in a group, the second on, each 100 units wide at y 0..100.
struct Flags {
    // The pointers refer to components in the fixture's scene, so use them only while that scene
    // is alive.
    std::vector<Toggle*> toggles;
    ToggleGroup* group = nullptr;
    explicit Flags(UiFixture& f) {
        GameObject& canvas = f.h.Create("Canvas");
        canvas.AddComponent<Canvas>();
        GameObject& row = f.h.Create("Flags", &canvas.transform());
        row.AddComponent<RectTransform>();
        group = &row.AddComponent<ToggleGroup>();
        for (int i = 0; i < 4; ++i) {
            // The flags are siblings of the group's object, not its children. They belong to the
            // group through their group pointer alone.
            GameObject& go = f.h.Create("Flag" + std::to_string(i), &canvas.transform());
            auto& rt = go.AddComponent<RectTransform>();
            rt.SetAnchors({0, 0}, {0, 0});
            rt.pivot = {0, 0};
            // Flag i starts at x = 100 * i, so flag 3 spans 300..400 and a click at (350, 50) hits
            // it.
            rt.anchoredPosition = {i * 100.0f, 0};
            go.AddComponent<Image>();
            GameObject& check = f.h.Create("Check", &go.transform());
            check.AddComponent<RectTransform>();
            auto& checkImage = check.AddComponent<Image>();
            // The check mark lies over its flag. Left as a raycast target, it could take the press
            // meant for the toggle beneath.
            checkImage.raycastTarget = false;
            auto& t = go.AddComponent<Toggle>();
            // A new toggle is on, so the three others are switched off here, before they join the
            // group, and without notifying.
            t.SetIsOnWithoutNotify(i == 1);
            t.graphic = &checkImage;
            // The graphic was assigned after the state was set, so the mark is shown or hidden by
            // hand to match.
            checkImage.setEnabled(i == 1);
            t.group = group;
            // Joining the group happens on enable: toggle it once.
            t.setEnabled(false);
            t.setEnabled(true);
            toggles.push_back(&t);
        }
    }
};
}  // namespace

TEST(Toggle, ClickingAFlagTurnsItOnAndTheOthersOff) {
    UiFixture f;
    Flags flags(f);
    f.h.Step();
    std::vector<std::pair<int, bool>> heard;
    // The index is captured by value because the loop variable is gone by the time a listener
    // runs.
    for (int i = 0; i < 4; ++i)
        flags.toggles[i]->onValueChanged.AddListener(
            *flags.toggles[i], [&heard, i](bool on) { heard.emplace_back(i, on); });
    f.Click({350, 50});
    EXPECT_TRUE(flags.toggles[3]->isOn());
    EXPECT_FALSE(flags.toggles[1]->isOn());
    EXPECT_EQ(flags.group->ActiveToggle(), flags.toggles[3]);
    EXPECT_FALSE(flags.toggles[1]->graphic->enabled()) << "check mark hidden";
    EXPECT_TRUE(flags.toggles[3]->graphic->enabled());
    // The order matters too: the flag that was on reports off before the clicked one reports on.
    const std::vector<std::pair<int, bool>> expected = {{1, false}, {3, true}};
    EXPECT_EQ(heard, expected);
    // Cleared so that the second click, on the flag already on, is judged by itself.
    heard.clear();
    f.Click({350, 50});
    EXPECT_TRUE(flags.toggles[3]->isOn()) << "the group allows no switching off";
    EXPECT_TRUE(heard.empty());
}

TEST(Toggle, UngroupedToggleFlipsAndSetIsOnNotifiesOnlyOnChange) {
    UiFixture f;
    GameObject& canvas = f.h.Create("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& go = f.h.Create("Sound", &canvas.transform());
    go.AddComponent<RectTransform>();  // 100 × 100 at the centre (640, 360)
    go.AddComponent<Image>();
    Toggle& t = go.AddComponent<Toggle>();
    int calls = 0;
    t.onValueChanged.AddListener(t, [&](bool) { ++calls; });
    EXPECT_TRUE(t.isOn());
    f.Click({640, 360});
    EXPECT_FALSE(t.isOn());
    f.Click({640, 360});
    EXPECT_TRUE(t.isOn());
    // Already on after the second click, so this call must add nothing to the two notifications.
    t.setIsOn(true);
    EXPECT_EQ(calls, 2);
}

namespace {
// A 200 × 200 viewport at the screen's centre holding ten rows of 100 units (1000 tall).
struct List {
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    std::vector<Button*> rows;
    explicit List(UiFixture& f) {
        GameObject& cam = f.h.Create("Main Camera");
        cam.setTag("MainCamera");
        cam.AddComponent<Camera>();
        GameObject& canvas = f.h.Create("Canvas");
        canvas.AddComponent<Canvas>();
        GameObject& view = f.h.Create("Scroll View", &canvas.transform());
        auto& vrt = view.AddComponent<RectTransform>();
        // Centred on (640, 360), the view spans x 540..740 and y 260..460. The pointer positions
        // in the tests below are chosen from these edges.
        vrt.sizeDelta = {200, 200};
        scroll = &view.AddComponent<ScrollRect>();
        GameObject& viewport = f.h.Create("Viewport", &view.transform());
        auto& vp = viewport.AddComponent<RectTransform>();
        vp.SetAnchors({0, 0}, {1, 1});
        vp.sizeDelta = {0, 0};
        GameObject& c = f.h.Create("Content", &viewport.transform());
        content = &c.AddComponent<RectTransform>();
        // Anchored and pivoted at the viewport's top edge, the content has anchoredPosition.y
        // equal to the distance scrolled: 0 at the top, 1000 - 200 = 800 at the bottom.
        content->SetAnchors({0, 1}, {1, 1});
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, 1000};
        scroll->viewport = &vp;
        scroll->content = content;
        for (int i = 0; i < 10; ++i) {
            GameObject& row = f.h.Create("Row" + std::to_string(i), &c.transform());
            auto& rt = row.AddComponent<RectTransform>();
            rt.SetAnchors({0, 1}, {1, 1});
            rt.pivot = {0.5f, 1};
            // Row i has its top edge 100 * i below the content's top, so unscrolled row 0 spans y
            // 360..460 on screen.
            rt.anchoredPosition = {0, -100.0f * i};
            rt.sizeDelta = {0, 100};
            row.AddComponent<Image>();
            rows.push_back(&row.AddComponent<Button>());
        }
    }
};
}  // namespace

// The normalized position runs from 1 at the top to 0 at the bottom, over the 800 units that don't
// fit the viewport: 1 - 200 / 800 = 0.75.
TEST(ScrollRect, DraggingMovesTheContentWithinItsEdgesAndReportsThePosition) {
    UiFixture f;
    List list(f);
    f.h.Step();
    EXPECT_FLOAT_EQ(list.scroll->verticalNormalizedPosition(), 1.0f) << "starts at the top";
    std::vector<float> heard;
    list.scroll->onValueChanged.AddListener(*list.scroll, [&](Vec2 p) { heard.push_back(p.y); });
    int clicks = 0;
    list.rows[0]->onClick.AddListener(*list.rows[0], [&] { ++clicks; });
    // Drag up by 200 pixels starting on row 0: the list scrolls, the row is not clicked.
    TestPointer::Down({640, 420});
    f.h.Step();
    // Several frames, as in a real drag. The content must follow by the full 620 - 420 = 200, with
    // nothing lost to the distance that tells a drag from a click.
    for (float y : {440.0f, 520.0f, 620.0f}) {
        TestPointer::Move({640, y});
        f.h.Step();
    }
    TestPointer::Up();
    f.h.Step();
    EXPECT_EQ(clicks, 0);
    EXPECT_NEAR(list.content->anchoredPosition.y, 200, 1e-3f);
    // Stops the test here if nothing was heard, since back() on an empty vector is undefined.
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard.back(), 1.0f - 200.0f / 800.0f, 1e-4f);
    EXPECT_NEAR(list.scroll->verticalNormalizedPosition(), 0.75f, 1e-4f);

    // Far past the bottom: the content stops at its last row.
    TestPointer::Down({640, 300});
    f.h.Step();
    // A move of 4700 pixels, far more than the 600 units left to scroll.
    TestPointer::Move({640, 5000});
    f.h.Step();
    TestPointer::Up();
    f.h.Step();
    EXPECT_NEAR(list.content->anchoredPosition.y, 800, 1e-3f);
    EXPECT_NEAR(list.scroll->verticalNormalizedPosition(), 0.0f, 1e-4f);
}

TEST(ScrollRect, RowsOutsideTheViewportAreNeitherHitNorDrawn) {
    UiFixture f;
    List list(f);
    f.h.Step();
    int clicks = 0;
    list.rows[3]->onClick.AddListener(*list.rows[3], [&] { ++clicks; });
    // Row 3 spans y 60..160 on screen, below the viewport (y 260..460).
    f.Click({640, 110});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject({640, 110}));
    // 1 - 300 / 800 = 0.625 scrolls by 300, which lifts row 3 to y 360..460. The same row that
    // ignored the first click now takes one at y 410.
    list.scroll->setVerticalNormalizedPosition(1.0f - 300.0f / 800.0f);
    EXPECT_NEAR(list.content->anchoredPosition.y, 300, 1e-3f);
    f.Click({640, 410});
    EXPECT_EQ(clicks, 1);
    f.h.Step();
    // Two rows fill the viewport: only their quads (cut to it) are drawn.
    EXPECT_EQ(f.null->triangleCount(), 4u);
}

TEST(VerticalLayoutGroup, StacksRowsFromTheTopAndFitsTheContentHeight) {
    UiFixture f;
    List list(f);
    // Rows of 60 with 10 between and a padding of 5 at the top and bottom, 20 at the sides.
    auto& layout = list.content->gameObject().AddComponent<VerticalLayoutGroup>();
    layout.paddingTop = layout.paddingBottom = 5;
    layout.paddingLeft = layout.paddingRight = 20;
    layout.spacing = 10;
    layout.fitHeight = true;
    for (Button* row : list.rows) {
        auto* rt = row->GetComponent<RectTransform>();
        // All rows are put at the same place, so any stacking seen afterwards is the layout
        // group's work.
        rt->anchoredPosition = {0, 0};
        rt->sizeDelta = {0, 60};
    }
    list.rows[9]->gameObject().SetActive(false);  // inactive rows take no room
    f.h.Step();
    // Nine active rows have eight gaps between them: 5 + 540 + 80 + 5 = 630.
    EXPECT_NEAR(list.content->sizeDelta.y, 5 + 9 * 60 + 8 * 10 + 5, 1e-3f);
    // The viewport spans x 540..740; its top is at y 460.
    const Rect first = list.rows[0]->GetComponent<RectTransform>()->canvasRect();
    // 540 plus the left padding of 20. Both side paddings come off the width, 200 - 40 = 160, and
    // the top padding puts the upper edge at 460 - 5 = 455.
    EXPECT_NEAR(first.x, 560, 1e-3f);
    EXPECT_NEAR(first.width, 160, 1e-3f);
    EXPECT_NEAR(first.yMax(), 455, 1e-3f);
    const Rect second = list.rows[1]->GetComponent<RectTransform>()->canvasRect();
    // One row and one gap lower, 60 + 10.
    EXPECT_NEAR(second.yMax(), 455 - 70, 1e-3f);
    EXPECT_NEAR(second.height, 60, 1e-3f);
    // The fitted content scrolls to its end.
    list.scroll->setVerticalNormalizedPosition(0);
    const Rect last = list.rows[8]->GetComponent<RectTransform>()->canvasRect();
    // Row 8 is the last active one. At the end the content's bottom meets the viewport's at y 260,
    // and the bottom padding keeps the row 5 above it.
    EXPECT_NEAR(last.y, 260 + 5, 1e-3f);
}

TEST(Scrollbar, FollowsTheScrollViewAndScrollsIt) {
    UiFixture f;
    List list(f);
    // A bar beside the viewport: x 750..770, y 260..460.
    GameObject& barGo = f.h.Create("Bar", &GameObject::Find("Canvas")->transform());
    auto& brt = barGo.AddComponent<RectTransform>();
    brt.anchoredPosition = {120, 0};
    brt.sizeDelta = {20, 200};
    barGo.AddComponent<Image>();
    GameObject& area = f.h.Create("Sliding Area", &barGo.transform());
    auto& art = area.AddComponent<RectTransform>();
    art.SetAnchors({0, 0}, {1, 1});
    art.sizeDelta = {0, 0};
    GameObject& handle = f.h.Create("Handle", &area.transform());
    auto& hrt = handle.AddComponent<RectTransform>();
    // With no size of its own, the handle's extent comes from its anchors alone, which the
    // scrollbar sets from its size and value.
    hrt.sizeDelta = {0, 0};
    handle.AddComponent<Image>();
    Scrollbar& bar = barGo.AddComponent<Scrollbar>();
    bar.handleRect = &hrt;
    list.scroll->SetVerticalScrollbar(&bar);
    f.h.Step();
    EXPECT_NEAR(bar.size(), 0.2f, 1e-4f) << "200 of 1000 units in view";
    EXPECT_NEAR(bar.value(), 1.0f, 1e-4f);
    // The handle covers 0.2 * 200 = 40 units, leaving 160 to travel. At value 1 it touches the
    // top, 460 - 40 = 420.
    EXPECT_NEAR(hrt.canvasRect().y, 420, 1e-3f);

    list.scroll->setVerticalNormalizedPosition(0.5f);
    // No frame is stepped in between: scroll view and bar update each other at once, in both
    // directions.
    EXPECT_NEAR(bar.value(), 0.5f, 1e-4f);

    bar.setValue(0.25f);
    EXPECT_NEAR(list.scroll->verticalNormalizedPosition(), 0.25f, 1e-4f);
    // The content has gone down by (1 - 0.25) * 800 = 600.
    EXPECT_NEAR(list.content->anchoredPosition.y, 600, 1e-3f);

    // A press on the track below the handle jumps there: the bottom of the list.
    f.Click({760, 270});
    // At 0.25 the handle spanned y 300..340. The press at 270 falls inside the lowest 40 units,
    // where the handle rests at value 0.
    EXPECT_NEAR(bar.value(), 0.0f, 1e-4f);
    EXPECT_NEAR(list.content->anchoredPosition.y, 800, 1e-3f);

    // Grabbing the handle and dragging it up by half the free track scrolls halfway up.
    TestPointer::Down({760, 280});
    f.h.Step();
    // The handle is held at its middle, y 280, and moved by 80 of the 160 free units, which makes
    // 0.5.
    TestPointer::Move({760, 360});
    f.h.Step();
    TestPointer::Up();
    f.h.Step();
    EXPECT_NEAR(bar.value(), 0.5f, 1e-4f);
    EXPECT_NEAR(list.scroll->verticalNormalizedPosition(), 0.5f, 1e-4f);
}
