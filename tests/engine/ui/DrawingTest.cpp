/*
 * Checks what the interface hands to the renderer: the order, position and colour of draw calls,
 * the clipping of quads, and the quads that text and partly filled images produce. Drawing tests
 * build a scene with a camera, step a frame and read the calls recorded for that latest frame.
 * Layout tests ask a component for its quads directly, without a step. Expected numbers rest on a
 * canvas of 1280 by 720 units with y up.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;
using engine::uitest::UiFixture;

namespace {
// Each call makes a new texture, so no two images share an id and a draw call can be traced back
// to the image that caused it.
std::shared_ptr<Sprite> Square() {
    return Sprite::Create(std::make_shared<Texture2D>(10, 10), {0, 0, 10, 10});
}
// With both anchors and the pivot at the lower left, at is the image's lower-left corner measured
// from the parent's, and the size is absolute: at (10, 20) the image spans (10, 20) to (110, 70).
Image& AddImage(UiFixture& f, const std::string& name, Transform& parent, Vec2 at) {
    GameObject& go = f.h.Create(name, &parent);
    auto& rt = go.AddComponent<RectTransform>();
    rt.SetAnchors({0, 0}, {0, 0});
    rt.pivot = {0, 0};
    rt.anchoredPosition = at;
    rt.sizeDelta = {100, 50};
    auto& img = go.AddComponent<Image>();
    img.sprite = Square();
    return img;
}
void ExpectRect(const Rect& r, const Rect& want) {
    EXPECT_NEAR(r.x, want.x, 1e-3f);
    EXPECT_NEAR(r.y, want.y, 1e-3f);
    EXPECT_NEAR(r.width, want.width, 1e-3f);
    EXPECT_NEAR(r.height, want.height, 1e-3f);
}
uint64_t IdOf(const Image& img) {
    return img.sprite->texture()->id();
}
}  // namespace

TEST(CanvasDrawing, WorldCanvasSortsWithSpritesAndOverlayDrawsLastInHierarchyOrder) {
    UiFixture f;
    GameObject& cam = f.h.Create("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.AddComponent<Camera>();

    GameObject& sprite = f.h.Create("Sofa");
    auto& sr = sprite.AddComponent<SpriteRenderer>();
    sr.sprite = Square();

    GameObject& board = f.h.Create("Board");
    board.transform().setPosition({0, 0, 5});  // behind the sofa
    // Canvas units become hundredths of a world unit, so the 100 by 50 sign is 1 by 0.5 in the
    // world.
    board.transform().setLocalScale({0.01f, 0.01f, 0.01f});
    board.AddComponent<Canvas>().renderMode = CanvasRenderMode::WorldSpace;
    Image& onBoard = AddImage(f, "Sign", board.transform(), {-50, -25});

    GameObject& hud = f.h.Create("Hud");
    hud.AddComponent<Canvas>();
    Image& back = AddImage(f, "Back", hud.transform(), {10, 20});
    Image& front = AddImage(f, "Front", hud.transform(), {60, 20});

    f.h.Step();
    std::vector<uint64_t> drawn;
    for (const auto& call : f.null->calls())
        drawn.push_back(call.textureId);
    // The camera at z -10 is 15 from the board and 10 from the sofa, so the board is drawn first.
    // The overlay's images follow both, the earlier sibling first, so Front covers Back where they
    // overlap at x 60 to 110.
    const std::vector<uint64_t> expected = {IdOf(onBoard), sr.sprite->texture()->id(), IdOf(back),
                                            IdOf(front)};
    EXPECT_EQ(drawn, expected);

    // The overlay image stands at canvas (10, 20) .. (110, 70): SDL pixels, y down.
    const auto& v = f.null->calls()[2].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0].position.x, 10, 1e-3f);
    EXPECT_NEAR(v[0].position.y, 720 - 20, 1e-3f);
    EXPECT_NEAR(v[2].position.x, 110, 1e-3f);
    EXPECT_NEAR(v[2].position.y, 720 - 70, 1e-3f);

    // Moving the board in front of the sofa draws it after the sofa.
    board.transform().setPosition({0, 0, -2});
    // The board is now 8 from the camera against the sofa's 10, so the two swap places and the
    // sign becomes the second call.
    f.h.Step();
    ASSERT_GE(f.null->calls().size(), 2u);
    EXPECT_EQ(f.null->calls()[1].textureId, IdOf(onBoard));
}

TEST(CanvasDrawing, DisabledCanvasDrawsNothingAndTintMultipliesTheColour) {
    UiFixture f;
    GameObject& cam = f.h.Create("Main Camera");
    cam.setTag("MainCamera");
    cam.AddComponent<Camera>();
    GameObject& hud = f.h.Create("Hud");
    Canvas& canvas = hud.AddComponent<Canvas>();
    Image& img = AddImage(f, "Img", hud.transform(), {0, 0});
    img.color = {1, 0.5f, 1, 1};
    img.tint = {0.5f, 1, 1, 0.5f};
    f.h.Step();
    ASSERT_EQ(f.null->calls().size(), 1u);
    // Colour and tint multiply per channel: red 1 * 0.5, green 0.5 * 1, alpha 1 * 0.5.
    const Color c = f.null->calls()[0].vertices[0].color;
    EXPECT_NEAR(c.r, 0.5f, 1e-4f);
    EXPECT_NEAR(c.g, 0.5f, 1e-4f);
    EXPECT_NEAR(c.a, 0.5f, 1e-4f);
    canvas.setEnabled(false);
    f.h.Step();
    EXPECT_TRUE(f.null->calls().empty());
}

TEST(CanvasDrawing, ARectangleTurnedInsideOutDrawsNothing) {
    UiFixture f;
    GameObject& cam = f.h.Create("Main Camera");
    cam.setTag("MainCamera");
    cam.AddComponent<Camera>();
    GameObject& hud = f.h.Create("Hud");
    hud.AddComponent<Canvas>();
    Image& fill = AddImage(f, "Fill", hud.transform(), {0, 0});
    auto* rect = fill.GetComponent<RectTransform>();
    // A fill stretched from its parent's left edge to just short of a handle at 0.
    rect->SetAnchors({0, 0}, {-0.02f, 1});
    // With no size of its own the rect takes its width from the anchors alone: -0.02 of 1280 is
    // -25.6, a negative width that must yield no quad. The right anchor at 0.5 below makes it 640
    // wide, and it is drawn.
    rect->sizeDelta = {0, 0};
    f.h.Step();
    EXPECT_TRUE(f.null->calls().empty());
    rect->SetAnchors({0, 0}, {0.5f, 1});
    f.h.Step();
    EXPECT_EQ(f.null->calls().size(), 1u);
}

TEST(CanvasDrawing, ClippingKeepsTextureCoordinatesWithinTheirRange) {
    // Rows of a scroll view at the fractional heights a layout gives them, cut to a viewport:
    // a coordinate a rounding step past 0 or 1 makes SDL's software renderer drop the quad.
    const Rect clip(-330.38889f, -184.32222f, 660.77778f, 330.38889f);
    int checked = 0;
    // The rows run from below the clip's lower edge at about -184.3 to above its upper edge at
    // about 146.1, so the loop meets rows cut at the bottom, whole, cut at the top and entirely
    // outside.
    for (float y = -200.0f; y < 160.0f; y += 3.3333f) {
        for (float x : {-337.99704f, -270.1148f, 292.74222f}) {
            for (float w : {15.888886f, 49.111115f, 67.888885f, 63.555542f}) {
                UiQuad q;
                q.rect = Rect(x, y, w, 30.333332f);
                q.uLeft = 0, q.uRight = 1, q.vBottom = 1, q.vTop = 0;
                if (!ClipQuad(q, clip)) continue;
                ++checked;
                for (float c : {q.uLeft, q.uRight, q.vBottom, q.vTop}) {
                    ASSERT_GE(c, 0.0f) << x << " " << y << " " << w;
                    ASSERT_LE(c, 1.0f) << x << " " << y << " " << w;
                }
                // The rect is already clipped here, and a cut edge lies on the clip's edge, which
                // these strict comparisons leave out. Rows that pass were not cut vertically, so
                // their v range must be exactly 1 to 0, with no rounding.
                if (q.rect.yMax() < clip.yMax() && q.rect.y > clip.y) {
                    EXPECT_EQ(q.vBottom, 1.0f);
                    EXPECT_EQ(q.vTop, 0.0f);
                }
            }
        }
    }
    // Keeps the test from passing with nearly every quad rejected.
    EXPECT_GT(checked, 100);
}

TEST(TextLayout, WrapsToTheRectWidthAndAlignsInsideIt) {
    UiFixture f;
    GameObject& hud = f.h.Create("Hud");
    hud.AddComponent<Canvas>();
    GameObject& go = f.h.Create("Label", &hud.transform());
    auto& rt = go.AddComponent<RectTransform>();
    rt.sizeDelta = {300, 200};  // x 490..790, y 260..460
    Text& t = go.AddComponent<Text>();
    t.fontSize = 30;
    t.text = "Go back to the menu? You will lose the progress of this run.";
    t.wrap = true;
    EXPECT_GE(t.lineCount(), 3);
    EXPECT_LE(t.preferredSize().x, 300.0f + 1e-3f);
    t.wrap = false;
    EXPECT_EQ(t.lineCount(), 1);
    EXPECT_GT(t.preferredSize().x, 300.0f);

    const float regular = t.preferredSize().x;
    t.bold = true;
    EXPECT_GT(t.preferredSize().x, regular) << "the bold face is wider";
    t.bold = false;

    t.wrap = true;
    t.text = "OK";
    struct Case {
        TextAnchor a;
        bool left, right, top, bottom;  // flush against that edge
    };
    const Case cases[] = {{TextAnchor::UpperLeft, true, false, true, false},
                          {TextAnchor::LowerRight, false, true, false, true},
                          {TextAnchor::MiddleCenter, false, false, false, false}};
    for (const Case& c : cases) {
        t.alignment = c.a;
        std::vector<UiQuad> quads;
        t.Populate(quads, 1);
        ASSERT_EQ(quads.size(), 1u);
        const Rect& q = quads[0].rect;
        // Comparing with the flag tests both ways: an edge that should be flush must be within a
        // pixel, and one that should not must be further off.
        EXPECT_EQ(std::fabs(q.x - 490) < 1, c.left);
        EXPECT_EQ(std::fabs(q.xMax() - 790) < 1, c.right);
        EXPECT_EQ(std::fabs(q.yMax() - 460) < 1, c.top);
        EXPECT_EQ(std::fabs(q.y - 260) < 1, c.bottom);
        if (c.a == TextAnchor::MiddleCenter) {
            EXPECT_NEAR(q.center().x, 640, 1);
        }
    }
}

TEST(ImageFill, FilledImageShowsItsFractionFromTheOrigin) {
    struct Case {
        FillMethod method;
        int origin;
        Rect rect;
        float u0, u1, vb, vt;
    };
    // The image spans canvas (0, 0) .. (100, 50) and the whole texture (v down).
    const Case cases[] = {
        {FillMethod::Horizontal, 0, {0, 0, 40, 50}, 0, 0.4f, 1, 0},
        {FillMethod::Horizontal, 1, {60, 0, 40, 50}, 0.6f, 1, 1, 0},
        {FillMethod::Vertical, 0, {0, 0, 100, 20}, 0, 1, 1, 0.6f},
        {FillMethod::Vertical, 1, {0, 30, 100, 20}, 0, 1, 0.4f, 0},
    };
    for (const Case& c : cases) {
        UiFixture f;
        GameObject& hud = f.h.Create("Hud");
        hud.AddComponent<Canvas>();
        Image& img = AddImage(f, "Bar", hud.transform(), {0, 0});
        img.type = ImageType::Filled;
        img.fillMethod = c.method;
        img.fillOrigin = c.origin;
        // A fill of 0.4 leaves 40 of the 100 units across or 20 of the 50 up. Origin 0 keeps the
        // left or bottom part, origin 1 the right or top: horizontally from 1, x runs 60 to 100
        // and u 0.6 to 1, so the texture is cut, not squeezed.
        img.fillAmount = 0.4f;
        std::vector<UiQuad> quads;
        img.Populate(quads, 1);
        ASSERT_EQ(quads.size(), 1u);
        const UiQuad& q = quads[0];
        ExpectRect(q.rect, c.rect);
        EXPECT_NEAR(q.uLeft, c.u0, 1e-4f);
        EXPECT_NEAR(q.uRight, c.u1, 1e-4f);
        EXPECT_NEAR(q.vBottom, c.vb, 1e-4f);
        EXPECT_NEAR(q.vTop, c.vt, 1e-4f);
    }
}

TEST(TextLayout, BestFitShrinksALongTranslationIntoItsBox) {
    UiFixture f;
    GameObject& hud = f.h.Create("Hud");
    hud.AddComponent<Canvas>();
    GameObject& go = f.h.Create("Label", &hud.transform());
    go.AddComponent<RectTransform>().sizeDelta = {220, 50};
    Text& t = go.AddComponent<Text>();
    t.fontSize = 40;
    t.wrap = false;
    t.bestFit = true;
    t.bestFitMinSize = 12;
    t.text = "Back";
    EXPECT_EQ(t.shownFontSize(), 40) << "a short word fits as it is";
    t.text = "Zur\u00fcck zum Men\u00fc";
    EXPECT_LT(t.shownFontSize(), 40);
    EXPECT_GE(t.shownFontSize(), 12);
    const Vec2 size = t.preferredSize();
    EXPECT_LE(size.x, 220.5f);
    EXPECT_LE(size.y, 50.5f);
    t.bestFit = false;
    EXPECT_EQ(t.shownFontSize(), 40);
    // At full size the same text is wider than its box, so the shrinking above was really needed.
    EXPECT_GT(t.preferredSize().x, 220.0f);
}
