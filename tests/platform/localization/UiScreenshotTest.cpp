// Renders the interface test scene headless in two languages, checks a few pixels and keeps
// the PNGs (in $BRAMBURY_SCREENSHOT_DIR, else a temporary folder) for people to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/EngineComponents.h"
#include "engine/input/InputSystem.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/localization/LocalizedText.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using engine::Color32;
using engine::GameObject;
using engine::testing::TestHarness;

struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    std::string title;
    // SDL's pixel rows: y down from the top.
    Color32 At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

fs::path ShotDir() {
    const char* env = std::getenv("BRAMBURY_SCREENSHOT_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::temp_directory_path() / "brambury-ui";
    fs::create_directories(dir);
    return dir;
}

// Five headless frames of the scene in `language`; the last one is kept and written out.
// `inWorld` stands the canvas in the world instead (12.8 × 7.2 units at the origin).
Shot Render(const std::string& language, bool inWorld = false) {
    engine::RegisterEngineComponents();
    LocalizationManager::Register();
    LocalizedText::Register();
    engine::Preferences::Close();
    engine::Preferences::SetString(LocalizationManager::kPreferenceKey, language);
    Shot shot;
    TestHarness h;
    std::string error;
    auto renderer = engine::SdlRenderer::CreateOffscreen(1280, 720, &error);
    EXPECT_TRUE(renderer) << error;
    if (!renderer) return shot;
    engine::RenderSystem& rs = engine::InstallRendering(h.engine(), std::move(renderer));
    engine::InstallInput(h.engine());
    engine::InstallInterface(h.engine());
    EXPECT_TRUE(h.engine().LoadScene("UiTest", &error)) << error;
    if (inWorld) {
        GameObject* canvas = GameObject::Find("Canvas");
        canvas->GetComponent<engine::Canvas>()->renderMode = engine::CanvasRenderMode::WorldSpace;
        canvas->AddComponent<engine::RectTransform>().sizeDelta = {1280, 720};
        canvas->transform().setLocalScale({0.01f, 0.01f, 0.01f});
    }
    h.Step(4);
    rs.CaptureNextFrame();
    h.Step();
    EXPECT_TRUE(rs.hasCapture());
    const fs::path file = ShotDir() / ("UiTest-" + language + (inWorld ? "-world" : "") + ".png");
    EXPECT_TRUE(rs.SaveCapture(file, &error)) << error;
    std::cout << "screenshot: " << file.string() << "\n";
    shot.rgba = rs.capturedPixels();
    shot.width = rs.captureWidth();
    shot.height = rs.captureHeight();
    if (GameObject* t = GameObject::Find("Title"))
        shot.title = t->GetComponent<engine::Text>()->text;
    engine::Preferences::Close();
    return shot;
}

void ExpectNear(Color32 got, Color32 want, const char* what) {
    const auto close = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 6; };
    EXPECT_TRUE(close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b))
        << what << ": got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " want "
        << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

TEST(UiScreenshot, SettingsCardInEnglishAndGerman) {
    const Shot en = Render("English");
    const Shot de = Render("German");
    ASSERT_EQ(en.width, 1280);
    ASSERT_EQ(en.height, 720);
    ASSERT_EQ(de.width, 1280);
    EXPECT_EQ(en.title, "Settings");
    EXPECT_EQ(de.title, "Einstellungen");

    for (const Shot* s : {&en, &de}) {
        ExpectNear(s->At(20, 20), {0x27, 0x40, 0x5f, 255}, "background");
        ExpectNear(s->At(300, 360), {0xf6, 0xec, 0xd9, 255}, "card");
        // The slider spans x 580..920 at y 290 (from the top); its value is 0.7.
        ExpectNear(s->At(650, 290), {0xf0, 0x8c, 0x2e, 255}, "slider fill");
        ExpectNear(s->At(890, 290), {0xd9, 0xcb, 0xb4, 255}, "slider track");
        ExpectNear(s->At(520, 530), {0x3a, 0x7b, 0xd5, 255}, "button face");
    }
    // The words differ: the title row is not the same picture in both languages.
    int differing = 0;
    for (int y = 130; y < 210; ++y)
        for (int x = 300; x < 980; ++x)
            if (!(en.At(x, y) == de.At(x, y))) ++differing;
    EXPECT_GT(differing, 500);
}

// The same card standing in the world, drawn by the camera: smaller, centred, same colours.
TEST(UiScreenshot, SettingsCardOnAWorldSpaceCanvas) {
    const Shot w = Render("English", true);
    ASSERT_EQ(w.width, 1280);
    // 7.2 units of canvas height seen from 10 units away with a 60 degree view: 62 % of the
    // screen height, so the card's 520 units cover about 324 pixels around the centre.
    ExpectNear(w.At(640, 360 - 150), {0xf6, 0xec, 0xd9, 255}, "card inside");
    ExpectNear(w.At(640, 360 - 175), {0x27, 0x40, 0x5f, 255}, "above the card");
    ExpectNear(w.At(640 - 130, 360), {0xf6, 0xec, 0xd9, 255}, "card left part");
}

}  // namespace
}  // namespace platform
