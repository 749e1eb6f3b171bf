#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "StageFixtures.h"
#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/EventManager.h"
#include "game/GameComponents.h"
#include "support/TempFolder.h"

namespace {
// What the camera shows now, as a picture.
std::shared_ptr<engine::Texture2D> Shoot(engine::testing::TestHarness& h,
                                         engine::RenderSystem& render, const char* name) {
    render.CaptureNextFrame();
    h.Step();
    std::string error;
    const testing_support::TempFolder folder;
    const auto file = folder / name;
    EXPECT_TRUE(render.SaveCapture(file, &error)) << error;
    auto shot = engine::Texture2D::LoadFile(file, &error);
    EXPECT_TRUE(shot) << error;
    return shot;
}

uint32_t Rgb(const engine::Texture2D& shot, engine::Vec2 screen) {
    // Screen points and texture rows both count from the bottom.
    const auto c = shot.GetPixel(static_cast<int>(screen.x), static_cast<int>(screen.y));
    return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}
}  // namespace

// The first room of the game's templates drawn from the play station's camera: tiles behind,
// furniture in front.
TEST(RoomPicture, TheFirstRoomIsDrawnFurnishedBeforeItsWallpaper) {
    Brambury::RegisterGameComponents();
    engine::testing::TestHarness h;
    engine::Random::InitState(3);
    std::string error;
    auto offscreen = engine::SdlRenderer::CreateOffscreen(640, 360, &error);
    ASSERT_TRUE(offscreen) << error;
    engine::RenderSystem& render = engine::InstallRendering(h.engine(), std::move(offscreen));
    ASSERT_TRUE(h.LoadSceneFile(stage_test::kRoomChain, &error)) << error;
    h.Step();
    Brambury::EventManager::TriggerEvent("PLAYER_STARTED");
    h.Step(30);
    const auto furnished = Shoot(h, render, "brambury_first_room.png");
    ASSERT_TRUE(furnished);
    std::set<uint32_t> colours;
    for (int y = 0; y < furnished->height(); y += 8)
        for (int x = 0; x < furnished->width(); x += 8) {
            const auto c = furnished->GetPixel(x, y);
            colours.insert((uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
        }
    EXPECT_GT(colours.size(), 20u);  // wallpaper, furniture and their details, not one fill

    // The same room without its furniture: where a piece stood the wallpaper shows instead, so
    // the piece was drawn over it; above the pieces nothing changes.
    engine::GameObject* foreground = h.scene().Find("Room/foreground");
    ASSERT_NE(foreground, nullptr);
    ASSERT_GT(foreground->transform().childCount(), 0u);
    const engine::Camera& camera = *engine::Camera::main();
    int covered = 0, differs = 0;
    for (engine::Transform* piece : foreground->transform().children()) {
        const auto* drawable = piece->gameObject().GetComponent<engine::Drawable>();
        if (!drawable) continue;
        const engine::Bounds b = drawable->bounds();
        const engine::Vec2 at = camera.WorldToScreenPoint({b.center.x, b.center.y, 0}).xy();
        if (at.x < 0 || at.y < 0 || at.x >= 640 || at.y >= 360) continue;
        ++covered;
        piece->gameObject().SetActive(false);
        const std::string name = "brambury_first_room_without_" + std::to_string(covered) + ".png";
        const auto bare = Shoot(h, render, name.c_str());
        ASSERT_TRUE(bare);
        // Somewhere in its box the piece is opaque (a lamp is mostly air).
        bool changed = false;
        for (float u = 0.1f; u < 1; u += 0.2f)
            for (float v = 0.1f; v < 1; v += 0.2f) {
                const engine::Vec3 p = b.min() + engine::Vec3{b.size().x * u, b.size().y * v, 0};
                const engine::Vec2 px = camera.WorldToScreenPoint({p.x, p.y, 0}).xy();
                changed = changed || Rgb(*furnished, px) != Rgb(*bare, px);
            }
        differs += changed;
        const engine::Vec2 wall = camera.WorldToScreenPoint({b.center.x, 6.5f, 0}).xy();
        EXPECT_EQ(Rgb(*furnished, wall), Rgb(*bare, wall)) << "the wall above a piece";
        piece->gameObject().SetActive(true);
    }
    EXPECT_GT(covered, 0) << "no piece in view";
    EXPECT_EQ(differs, covered) << "a piece hidden behind the wallpaper";
}
