/*
 * Checks how pointer presses find their way to buttons: which element lies under a point, when a
 * press and release count as a click, and how overlap, canvas order, groups and disabled objects
 * change the outcome. The tests load menu.json, set pointer actions and step the harness, since
 * presses and releases take effect when a frame runs. Hit tests at an explicit point answer at
 * once, without a step. Points are screen pixels with y up.
 */
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <map>

#include "UiFixture.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;
using engine::uitest::UiFixture;

namespace {

// Counts the clicks of every button named.
struct Clicks {
    // Keyed by button name; reading a name not yet clicked creates it at 0, so the checks need no
    // setup.
    std::map<std::string, int> count;
    // The listeners hold this object's address, so it must stay where it was built and outlive the
    // last click. Each button is the owner of its own listener, which ties the listener's life to
    // the button.
    Clicks(UiFixture& f, std::initializer_list<const char*> names) {
        for (const char* n : names)
            f.Get<Button>(n).onClick.AddListener(f.Get<Button>(n), [this, n] { ++count[n]; });
    }
};

}  // namespace

TEST(EventSystem, PressOnButtonReachesListenersAndIsOverInterfacePressBesideIsNot) {
    struct Case {
        Vec2 point;
        int clicks;
        bool over;
    };
    // BtnStart covers x 490..790, y 420..500 (screen pixels, y up).
    const Case cases[] = {
        {{640, 460}, 1, true},   // centre
        {{495, 425}, 1, true},   // just inside a corner
        {{640, 520}, 0, false},  // just above
        {{800, 460}, 0, false},  // just beside
    };
    for (const Case& c : cases) {
        UiFixture f;
        ASSERT_TRUE(f.Load("menu.json"));
        Clicks clicks(f, {"BtnStart"});
        // The press is held across a frame, so the step below handles it alone and shows that the
        // listener waits for the release.
        TestPointer::Down(c.point);
        f.h.Step();
        EXPECT_EQ(EventSystem::IsPointerOverGameObject(), c.over) << c.point.x << "," << c.point.y;
        EXPECT_EQ(clicks.count["BtnStart"], 0) << "a press alone is no click";
        TestPointer::Up();
        f.h.Step();
        EXPECT_EQ(clicks.count["BtnStart"], c.clicks) << c.point.x << "," << c.point.y;
        f.h.Step(3);
        EXPECT_EQ(clicks.count["BtnStart"], c.clicks) << "one click per press";
    }
}

TEST(EventSystem, PressAndReleaseWithinOneFrameClicks) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Clicks clicks(f, {"BtnStart"});
    // Down and up both arrive before the one step, so the frame must notice a press that is
    // already over.
    TestPointer::Click({640, 460});
    f.h.Step();
    EXPECT_EQ(clicks.count["BtnStart"], 1);
}

TEST(EventSystem, ReleaseAwayFromThePressedButtonIsNoClick) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Clicks clicks(f, {"BtnStart", "BtnUnder"});
    TestPointer::Down({640, 460});
    f.h.Step();
    EXPECT_TRUE(f.Get<Button>("BtnStart").isPressed());
    // (150, 125) lies in BtnUnder and outside BtnOver, so the release lands on a button that never
    // got the press. Neither that one nor the pressed one may count a click.
    TestPointer::Move({150, 125});  // over another button
    TestPointer::Up();
    f.h.Step();
    EXPECT_EQ(clicks.count["BtnStart"], 0);
    EXPECT_EQ(clicks.count["BtnUnder"], 0);
    EXPECT_FALSE(f.Get<Button>("BtnStart").isPressed());
}

TEST(EventSystem, PressedLookTintsTheTargetImageUntilRelease) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Button& b = f.Get<Button>("BtnStart");
    Image& img = f.Get<Image>("BtnStart");
    EXPECT_EQ(img.tint, b.normalColor);
    TestPointer::Down({640, 460});
    f.h.Step();
    EXPECT_EQ(img.tint, b.pressedColor);
    TestPointer::Up();
    f.h.Step();
    EXPECT_EQ(img.tint, b.normalColor);
    // No step follows: the tint must change as the flag is set, not at the next frame.
    b.setInteractable(false);
    EXPECT_EQ(img.tint, b.disabledColor);
}

TEST(EventSystem, NonInteractableButtonIgnoresPressesButStillCoversTheInterface) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Clicks clicks(f, {"BtnLocked"});
    Button& locked = f.Get<Button>("BtnLocked");
    EXPECT_EQ(f.Get<Image>("BtnLocked").tint, locked.disabledColor);
    TestPointer::Down({1210, 650});
    f.h.Step();
    // A locked button still stops the pointer, so a caller asking this question sees the press as
    // one on the interface, not on the world behind it.
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
    EXPECT_FALSE(locked.isPressed());
    TestPointer::Up();
    f.h.Step();
    EXPECT_EQ(clicks.count["BtnLocked"], 0);

    locked.setInteractable(true);
    f.Click({1210, 650});
    EXPECT_EQ(clicks.count["BtnLocked"], 1);
}

TEST(EventSystem, TopmostOfOverlappingButtonsGetsTheClick) {
    struct Case {
        Vec2 point;
        int under, over;
    };
    // BtnUnder: x 100..300, y 100..200; BtnOver, later in the hierarchy: x 200..400, y 150..250.
    const Case cases[] = {{{250, 175}, 0, 1}, {{150, 125}, 1, 0}, {{350, 225}, 0, 1}};
    // The first point is inside both buttons, which share x 200 to 300 and y 150 to 200, and only
    // the later one may count it. The other two points each lie in a single button.
    for (const Case& c : cases) {
        UiFixture f;
        ASSERT_TRUE(f.Load("menu.json"));
        Clicks clicks(f, {"BtnUnder", "BtnOver"});
        f.Click(c.point);
        EXPECT_EQ(clicks.count["BtnUnder"], c.under) << c.point.x << "," << c.point.y;
        EXPECT_EQ(clicks.count["BtnOver"], c.over) << c.point.x << "," << c.point.y;
    }
}

TEST(EventSystem, HigherSortingOrderCanvasIsOnTop) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    // A second canvas with a full-screen blocker above the menu.
    GameObject& top = f.h.Create("Dialog");
    top.AddComponent<Canvas>().sortingOrder = 10;
    GameObject& blocker = f.h.Create("Blocker", &top.transform());
    auto& rt = blocker.AddComponent<RectTransform>();
    rt.SetAnchors({0, 0}, {1, 1});
    rt.sizeDelta = {0, 0};
    // A fully transparent image still catches the pointer, which is what makes it a blocker.
    blocker.AddComponent<Image>().color = Color::clear();
    Clicks clicks(f, {"BtnStart"});
    f.Click({640, 460});
    EXPECT_EQ(clicks.count["BtnStart"], 0);
    // Only the order changes, and the blocker still fills its canvas. Below the menu it no longer
    // takes the press, so the new order must apply to the very next click.
    top.GetComponent<Canvas>()->sortingOrder = -10;
    f.Click({640, 460});
    EXPECT_EQ(clicks.count["BtnStart"], 1);
}

TEST(EventSystem, IgnoresInactiveObjectsDisabledGraphicsAndDisabledCanvases) {
    enum class Off { Object, Parent, Image, Canvas };
    for (Off off : {Off::Object, Off::Parent, Off::Image, Off::Canvas}) {
        UiFixture f;
        ASSERT_TRUE(f.Load("menu.json"));
        Clicks clicks(f, {"BtnStart"});
        GameObject& btn = *GameObject::Find("BtnStart");
        switch (off) {
            case Off::Object:
                btn.SetActive(false);
                break;
            case Off::Parent:
                GameObject::Find("Canvas")->SetActive(false);
                break;
            case Off::Image:
                btn.GetComponent<Image>()->setEnabled(false);
                break;
            case Off::Canvas:
                GameObject::Find("Canvas")->GetComponent<Canvas>()->setEnabled(false);
                break;
        }
        TestPointer::Down({640, 460});
        f.h.Step();
        // Switched off in any of these ways, the button leaves nothing under the pointer, unlike a
        // locked button, which still covers the interface.
        EXPECT_FALSE(EventSystem::IsPointerOverGameObject()) << static_cast<int>(off);
        TestPointer::Up();
        f.h.Step();
        EXPECT_EQ(clicks.count["BtnStart"], 0) << static_cast<int>(off);
    }
}

TEST(EventSystem, ScriptClickPressesTheNamedElementAtItsCentre) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Clicks clicks(f, {"BtnStart", "BtnOver"});
    // (-1, -1) stands for no result, so a failed lookup shows as a mismatch instead of reading an
    // empty optional. The centres follow from the rects: 490..790 by 420..500 gives (640, 460),
    // and 200..400 by 150..250 gives (300, 200).
    EXPECT_EQ(EventSystem::ScreenCentreOf("BtnStart").value_or(Vec2{-1, -1}), (Vec2{640, 460}));
    EXPECT_EQ(EventSystem::ScreenCentreOf("Canvas/BtnOver").value_or(Vec2{-1, -1}),
              (Vec2{300, 200}));
    EXPECT_FALSE(EventSystem::ScreenCentreOf("Main Camera").has_value()) << "not an element";
    EXPECT_FALSE(EventSystem::ScreenCentreOf("NoSuchThing").has_value());

    InputScript script;
    std::vector<std::string> errors;
    ASSERT_TRUE(InputScript::Parse("at 0.05 click BtnStart\nat 0.1 click Canvas/BtnOver\n", "t",
                                   script, errors));
    TestPointer::System().SetScript(std::move(script));
    // Twelve frames at 60 a second make 0.2 s, enough for the clicks at 0.05 and 0.1 to be both
    // pressed and released.
    f.h.Step(12);
    EXPECT_EQ(clicks.count["BtnStart"], 1);
    EXPECT_EQ(clicks.count["BtnOver"], 1);
}

TEST(EventSystem, ScriptClickOfAnInactiveElementClicksNothing) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Clicks clicks(f, {"BtnStart"});
    // Deactivated before the script runs, so the name has no pressable element when the click
    // falls due.
    GameObject::Find("BtnStart")->SetActive(false);
    InputScript script;
    std::vector<std::string> errors;
    ASSERT_TRUE(InputScript::Parse("at 0 click BtnStart\n", "t", script, errors));
    TestPointer::System().SetScript(std::move(script));
    f.h.Step(3);
    EXPECT_EQ(clicks.count["BtnStart"], 0);
}

TEST(EventSystem, ListenersGoWithTheirOwnerOrWhenRemoved) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    Button& b = f.Get<Button>("BtnStart");
    GameObject& first = CreateGameObject("First");
    GameObject& second = CreateGameObject("Second");
    int a = 0, c = 0;
    b.onClick.AddListener(first, [&] { ++a; });
    b.onClick.AddListener(second, [&] { ++c; });
    // This click gives a = 1 and c = 1; with first's listener removed the next gives c = 2; with
    // second destroyed the third changes nothing.
    f.Click({640, 460});
    b.onClick.RemoveListeners(first);
    f.Click({640, 460});
    Destroy(second);  // its listener is not called once it is gone
    f.Click({640, 460});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 2);
    // The destroyed owner's listener no longer counts either; it is not merely skipped when the
    // button is clicked.
    EXPECT_EQ(b.onClick.listenerCount(), 0u);
    b.onClick.AddListener(b, [&] { ++a; });
    b.onClick.RemoveAllListeners();
    f.Click({640, 460});
    EXPECT_EQ(a, 1);
}

TEST(CanvasGroup, LocksFadesOrLetsThePointerThroughItsSubtree) {
    enum class Group { Locked, PassThrough, Faded };
    for (Group kind : {Group::Locked, Group::PassThrough, Group::Faded}) {
        UiFixture f;
        ASSERT_TRUE(f.Load("menu.json"));
        Clicks clicks(f, {"BtnStart"});
        GameObject& btn = *GameObject::Find("BtnStart");
        auto& group = btn.AddComponent<CanvasGroup>();
        // The starting values are those of a plain button, which Faded keeps; the other two cases
        // override them.
        bool over = true;
        int expected = 1;
        switch (kind) {
            case Group::Locked:
                // Locking takes the click away but still covers the interface, so over stays true.
                group.interactable = false;
                expected = 0;
                break;
            case Group::PassThrough:
                // With the pointer let through, nothing is hit at this point, so the click is lost
                // along with the cover.
                group.blocksRaycasts = false;
                over = false;
                expected = 0;
                break;
            case Group::Faded:
                // An alpha curve on the object fades the group, not the image as well.
                for (AnimationTarget* t : btn.GetComponents<AnimationTarget>())
                    t->SetAnimatedAlpha(0.5f);
                EXPECT_FLOAT_EQ(group.alpha, 0.5f);
                // The alpha must land in the group alone. Had the image's own colour taken it too,
                // the drawn alpha would be 0.5 * 0.5 = 0.25 instead of 0.5.
                EXPECT_FLOAT_EQ(btn.GetComponent<Image>()->color.a, 1.0f);
                EXPECT_NEAR(btn.GetComponent<Image>()->drawnColor().a, 0.5f, 1e-5f);
                EXPECT_NEAR(f.Get<Text>("Label").drawnColor().a, 0.5f, 1e-5f);
                break;
        }
        EXPECT_EQ(EventSystem::IsPointerOverGameObject({640, 460}), over);
        f.Click({640, 460});
        EXPECT_EQ(clicks.count["BtnStart"], expected) << static_cast<int>(kind);
        // With the group off, the button clicks as if it had none: Locked and PassThrough go from
        // 0 to 1, Faded from 1 to 2.
        group.setEnabled(false);
        f.Click({640, 460});
        EXPECT_EQ(clicks.count["BtnStart"], expected + 1) << "a disabled group does nothing";
    }
}

// The canvases keep their lists of graphics between frames; every change to what may be hit
// shows at once, within the same frame, with no step in between.
TEST(EventSystem, KeptGraphicListsFollowEveryChangeAtOnce) {
    UiFixture f;
    ASSERT_TRUE(f.Load("menu.json"));
    // A frame runs first, so the changes below are made to lists already in use.
    f.h.Step();
    const Vec2 onButton{640, 460};
    const Vec2 empty{1000, 150};  // nothing there in menu.json
    ASSERT_TRUE(EventSystem::IsPointerOverGameObject(onButton));
    ASSERT_FALSE(EventSystem::IsPointerOverGameObject(empty));
    GameObject& btn = *GameObject::Find("BtnStart");
    GameObject& canvas = *GameObject::Find("Canvas");

    btn.SetActive(false);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(onButton)) << "deactivated";
    btn.SetActive(true);
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(onButton)) << "activated again";
    btn.GetComponent<Image>()->setEnabled(false);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(onButton)) << "image disabled";
    btn.GetComponent<Image>()->setEnabled(true);
    canvas.GetComponent<Canvas>()->setEnabled(false);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(onButton)) << "canvas disabled";
    canvas.GetComponent<Canvas>()->setEnabled(true);
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(onButton)) << "canvas enabled again";

    // A new graphic is hit as soon as it is made; moved out of every canvas, it is not.
    GameObject& added = f.h.Create("Added", &canvas.transform());
    auto& rt = added.AddComponent<RectTransform>();
    rt.SetAnchors({0, 0}, {0, 0});
    rt.pivot = {0, 0};
    rt.anchoredPosition = {950, 100};
    // The rect spans x 950..1050 and y 100..200, so its centre is the empty point probed above.
    rt.sizeDelta = {100, 100};
    added.AddComponent<Image>();
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(empty)) << "a graphic added";
    added.transform().SetParent(nullptr);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(empty)) << "moved off the canvas";
    added.transform().SetParent(&canvas.transform());
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(empty)) << "back on the canvas";
    Destroy(added);
    // Destruction is the one change here that is checked after a step.
    f.h.Step();
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(empty)) << "destroyed";
    // Losing the added graphic must leave the rest of the canvas's list intact.
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(onButton));
}
