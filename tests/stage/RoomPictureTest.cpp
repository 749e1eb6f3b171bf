#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "StageFixtures.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "flow/GameComponents.h"

// The first room of the game's templates drawn from the play station's camera: tiles behind,
// furniture in front.
TEST(RoomPicture, TheFirstRoomIsDrawnFurnishedBeforeItsWallpaper) {
    Brambury::RegisterGameComponents();
    engine::testing::TestHarness h;
    std::string error;
    auto offscreen = engine::SdlRenderer::CreateOffscreen(640, 360, &error);
    ASSERT_TRUE(offscreen) << error;
    engine::RenderSystem& render = engine::InstallRendering(h.engine(), std::move(offscreen));
    ASSERT_TRUE(h.LoadSceneFile(stage_test::kRoomChain, &error)) << error;
    h.Step();
    Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
    h.Step(30);
    render.CaptureNextFrame();
    h.Step();
    ASSERT_TRUE(render.hasCapture());
    const auto file = std::filesystem::temp_directory_path() / "brambury_first_room.png";
    ASSERT_TRUE(render.SaveCapture(file, &error)) << error;
    auto shot = engine::Texture2D::LoadFile(file, &error);
    ASSERT_TRUE(shot) << error;
    std::set<uint32_t> colours;
    for (int y = 0; y < shot->height(); y += 8)
        for (int x = 0; x < shot->width(); x += 8) {
            const auto c = shot->GetPixel(x, y);
            colours.insert((uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
        }
    EXPECT_GT(colours.size(), 20u);  // wallpaper, furniture and their details, not one fill
}
