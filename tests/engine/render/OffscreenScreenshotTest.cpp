#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/Camera.h"
#include "engine/render/CameraEffect.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "support/TempFolder.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {
// Copies the frame, then adds a half-strength, quarter-size copy of it over the result.
class SoftGlow : public CameraEffect {
public:
    void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
        RenderTexture* small = Graphics::GetTemporary(source.width() / 4, source.height() / 4);
        Graphics::Blit(source, small);
        Graphics::Blit(source, destination);
        Graphics::Blit(*small, destination, BlendMode::Additive, {0.5f, 0.5f, 0.5f, 1});
        Graphics::ReleaseTemporary(small);
    }
};
}  // namespace

// The headless screenshot path: SDL's software renderer into memory, read back, written as PNG.
TEST(OffscreenScreenshot, SoftwareRendererDrawsTheSceneIntoAPng) {
    TestHarness h;
    std::string error;
    auto offscreen = SdlRenderer::CreateOffscreen(160, 90, &error);
    ASSERT_TRUE(offscreen) << error;
    RenderSystem& render = InstallRendering(h.engine(), std::move(offscreen));
    GameObject& cam = h.Create("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.AddComponent<Camera>().backgroundColor = Color(0, 0, 1, 1);
    // A red square in the upper half of the view.
    auto red = std::make_shared<Texture2D>(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            red->SetPixel(x, y, {255, 0, 0, 255});
    red->Apply();
    GameObject& square = h.Create("Square");
    square.transform().setPosition({0, 2, 0});
    square.AddComponent<SpriteRenderer>().sprite =
        Sprite::Create(red, {0, 0, 4, 4}, {0.5f, 0.5f}, 4);

    render.CaptureNextFrame();
    h.Step();
    ASSERT_TRUE(render.hasCapture());
    const testing_support::TempFolder folder;
    const auto file = folder / "offscreen.png";
    ASSERT_TRUE(render.SaveCapture(file, &error)) << error;
    auto shot = Texture2D::LoadFile(file, &error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->width(), 160);
    EXPECT_EQ(shot->height(), 90);
    // World (0, 2) is 2 units above the centre: 90 / (2 · 10 · tan 30°) = 7.8 pixels a unit.
    const int squareY = 45 + static_cast<int>(2 * 90 / (20 * std::tan(30 * kDeg2Rad)));
    EXPECT_EQ(shot->GetPixel(80, squareY), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(shot->GetPixel(80, 10), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(shot->GetPixel(5, squareY), (Color32{0, 0, 255, 255}));
}

TEST(OffscreenScreenshot, CameraEffectsRunOnTheSoftwareRenderer) {
    TestHarness h;
    std::string error;
    auto offscreen = SdlRenderer::CreateOffscreen(64, 64, &error);
    ASSERT_TRUE(offscreen) << error;
    RenderSystem& render = InstallRendering(h.engine(), std::move(offscreen));
    GameObject& cam = h.Create("Main Camera");
    cam.transform().setPosition({0, 0, -10});
    cam.AddComponent<Camera>().backgroundColor = Color(0.4f, 0, 0, 1);
    cam.AddComponent<SoftGlow>();
    render.CaptureNextFrame();
    h.Step();
    ASSERT_TRUE(render.hasCapture());
    // 0.4 red, plus half of itself added back: about 0.6.
    const uint8_t red = render.capturedPixels()[(32 * 64 + 32) * 4];
    EXPECT_NEAR(red, 153, 3);
    EXPECT_EQ(render.capturedPixels()[(32 * 64 + 32) * 4 + 1], 0);
}

// A tiled sprite at a fractional place: its tiles are copied as rectangles that must meet
// without a pixel of background between them.
TEST(OffscreenScreenshot, TilesAtFractionalPixelsMeetWithoutGaps) {
    TestHarness h;
    std::string error;
    auto offscreen = SdlRenderer::CreateOffscreen(200, 60, &error);
    ASSERT_TRUE(offscreen) << error;
    RenderSystem& render = InstallRendering(h.engine(), std::move(offscreen));
    GameObject& cam = h.Create("Main Camera");
    cam.transform().setPosition({0.013f, 0, -3});
    cam.AddComponent<Camera>().backgroundColor = Color(0, 0, 1, 1);
    auto white = std::make_shared<Texture2D>(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            white->SetPixel(x, y, {255, 255, 255, 255});
    white->Apply();
    GameObject& strip = h.Create("Strip");
    strip.transform().setPosition({-9.37f, 0, 0});
    auto& tiles = strip.AddComponent<SpriteRenderer>();
    // 17.3 pixels a unit at this distance: tiles 13.3 pixels wide.
    tiles.sprite = Sprite::Create(white, {0, 0, 8, 8}, {0, 0.5f}, 8 / 0.77f);
    tiles.drawMode = SpriteDrawMode::Tiled;
    tiles.size = {18.7f, 0.77f};
    render.CaptureNextFrame();
    h.Step();
    ASSERT_TRUE(render.hasCapture());
    const auto& px = render.capturedPixels();
    for (int x = 10; x < 190; ++x)
        ASSERT_EQ(px[(30 * 200 + x) * 4 + 2], 255) << "x " << x;  // white or blue: blue stays 255
    int blue = 0;
    for (int x = 10; x < 190; ++x)
        blue += px[(30 * 200 + x) * 4] == 0 ? 1 : 0;
    EXPECT_EQ(blue, 0) << "background showed between tiles";
}

// A picture much wider than the frame is cut to the frame before it is copied: what shows is
// still the part of the picture that lies there.
TEST(OffscreenScreenshot, APictureWiderThanTheFrameShowsThePartThatLiesInIt) {
    TestHarness h;
    std::string error;
    auto offscreen = SdlRenderer::CreateOffscreen(100, 50, &error);
    ASSERT_TRUE(offscreen) << error;
    RenderSystem& render = InstallRendering(h.engine(), std::move(offscreen));
    GameObject& cam = h.Create("Main Camera");
    cam.transform().setPosition({0, 0, -10});
    cam.AddComponent<Camera>().backgroundColor = Color(0, 0, 1, 1);
    // Four bands, red, green, white, black, left to right; the frame sees the middle two.
    auto bands = std::make_shared<Texture2D>(400, 100);
    const Color32 colours[4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            bands->SetPixel(x, y, colours[x / 100]);
    bands->filterMode = FilterMode::Point;
    bands->Apply();
    // 50 pixels high at this distance is 11.5 units: a picture 92 units wide spans 400 pixels.
    const float unitsWide = 400.0f * 11.547f / 50.0f;
    GameObject& wide = h.Create("Wide");
    wide.AddComponent<SpriteRenderer>().sprite =
        Sprite::Create(bands, {0, 0, 400, 100}, {0.5f, 0.5f}, 400 / unitsWide);
    render.CaptureNextFrame();
    h.Step();
    ASSERT_TRUE(render.hasCapture());
    const auto pixel = [&](int x) {
        const uint8_t* p = &render.capturedPixels()[(25 * 100 + x) * 4];
        return Color32{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(10), colours[1]);
    EXPECT_EQ(pixel(45), colours[1]);
    EXPECT_EQ(pixel(55), colours[2]);
    EXPECT_EQ(pixel(90), colours[2]);
}
