// The volume sliders' widgets: the fill that ends just short of the handle, and the speaker
// pictures whose opacity follows the value (or its inverse).

#include <gtest/gtest.h>

#include "engine/render/SpriteRenderer.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "game/GameComponents.h"

namespace {

const char* kScene = R"({"scene": "Volume", "objects": [
    {"name": "UI", "components": [{"type": "Canvas"}], "children": [
        {"name": "Slider", "components": [{"type": "RectTransform", "sizeDelta": [400, 40]},
                                          {"type": "Slider", "handleRect": "UI/Slider/Handle Area/Handle", "value": 1},
                                          {"type": "ScrollbarFill", "handle": "UI/Slider/Handle Area/Handle",
                                           "fill": "UI/Slider/Fill Area/Fill"}],
         "children": [
            {"name": "Fill Area", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
             "children": [{"name": "Fill", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.8, 1], "sizeDelta": [0, 0]},
                {"type": "Image", "color": "#e9c46a"}]}]},
            {"name": "Handle Area", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
             "children": [{"name": "Handle", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeDelta": [40, 0]},
                {"type": "Image"}]}]}]},
        {"name": "Muted", "components": [{"type": "RectTransform"}, {"type": "Image", "color": "#ff000080"},
                                         {"type": "ScrollToAlpha", "scrollbar": "UI/Slider", "inverse": true}]},
        {"name": "Loud", "components": [{"type": "RectTransform"}, {"type": "Image", "color": "#00ff0080"},
                                        {"type": "ScrollToAlpha", "scrollbar": "UI/Slider"}]}]},
    {"name": "WorldSpeaker", "components": [{"type": "SpriteRenderer", "color": "#0000ff"},
                                            {"type": "ScrollToAlpha", "scrollbar": "UI/Slider"}]}
]})";

class VolumeSlider : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        // One frame at the slider's initial value of 1, so that the widgets start from the scene's
        // own anchors before a test moves the slider.
        h.Step();
    }
    engine::Slider& Slider() {
        return *h.scene().Find("UI/Slider")->GetComponent<engine::Slider>();
    }
    engine::RectTransform& Rect(const char* path) {
        return *h.scene().Find(path)->GetComponent<engine::RectTransform>();
    }
    // Returns a copy, so a colour has to be read again after each step to see a change.
    engine::Color ImageColour(const char* path) {
        return h.scene().Find(path)->GetComponent<engine::Image>()->color;
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(VolumeSlider, TheFillEndsJustShortOfTheHandleAtTheFillsOwnScale) {
    // The fill's upper anchor when the scene started (0.8) scales the handle's.
    for (const float value : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(value);
        // Only the slider's value is set; the handle and the fill are expected to have followed by
        // the end of the next frame.
        Slider().setValue(value);
        h.Step();
        EXPECT_FLOAT_EQ(Rect("UI/Slider/Handle Area/Handle").anchorMax.x, value);
        // The expected anchors are 0.78, 0.38 and -0.02. The last shows that the gap of 0.02 is
        // taken off at zero too, without clamping, which puts the fill's right anchor left of its
        // area.
        EXPECT_NEAR(Rect("UI/Slider/Fill Area/Fill").anchorMax.x, 0.8f * value - 0.02f, 1e-6f);
        // Only the horizontal anchor follows the value; the fill keeps its full height.
        EXPECT_FLOAT_EQ(Rect("UI/Slider/Fill Area/Fill").anchorMax.y, 1);
    }
}

TEST_F(VolumeSlider, SpeakersFadeWithTheValueKeepingTheirColour) {
    struct Case {
        float value, muted, loud;
    };
    // Loud takes the value as its alpha and Muted takes 1 - value. The ends alone would also pass
    // for a plain on/off switch; 0.25, giving 0.75 and 0.25, shows that the fade is proportional.
    for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{0.25f, 0.75f, 0.25f}}) {
        SCOPED_TRACE(c.value);
        Slider().setValue(c.value);
        h.Step();
        const engine::Color muted = ImageColour("UI/Muted");
        const engine::Color loud = ImageColour("UI/Loud");
        EXPECT_FLOAT_EQ(muted.a, c.muted);
        // The alpha is replaced, not multiplied: at value 1 a product with the starting alpha
        // would give only about 0.5.
        EXPECT_FLOAT_EQ(loud.a, c.loud);
        // Red for Muted, green for Loud and blue for the sprite are the channels the scene sets to
        // full, so a fade that rewrote the whole colour would show here.
        EXPECT_FLOAT_EQ(muted.r, 1);
        EXPECT_FLOAT_EQ(loud.g, 1);
        const engine::Color sprite =
            h.scene().Find("WorldSpeaker")->GetComponent<engine::SpriteRenderer>()->color;
        // The sprite has no inverse setting, so it must match Loud even though its colour lives in
        // a different component type.
        EXPECT_FLOAT_EQ(sprite.a, c.loud);
        EXPECT_FLOAT_EQ(sprite.b, 1);
    }
}
