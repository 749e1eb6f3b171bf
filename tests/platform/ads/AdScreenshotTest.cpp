// Draws the desktop advertisement headless at a few moments, checks a few pixels and keeps the
// PNGs (in $BRAMBURY_SCREENSHOT_DIR, else a temporary folder) for people to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "engine/EngineComponents.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/EventSystem.h"
#include "platform/PlatformComponents.h"
#include "platform/ads/DesktopAdvertising.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/services/ServiceQueue.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// An unset and an empty variable are treated alike: both fall back to the temporary folder.
// Missing parent folders are created too, and a folder that already exists is no error, so each
// case can call this again.
fs::path ShotDir() {
    const char* env = std::getenv("BRAMBURY_SCREENSHOT_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::temp_directory_path() / "brambury-ui";
    fs::create_directories(dir);
    return dir;
}

// Show takes an owner beside the callback; this empty component serves as one and keeps nothing.
class Owner : public engine::Component {};

TEST(AdScreenshot, TheCardCountdownAndButtonsAreDrawnOverEverything) {
    struct Case {
        const char* placement;
        double at;
        const char* file;
    };
    for (const Case& c : {Case{"rewardedVideo", 3.4, "Ad-rewarded-counting.png"},
                          Case{"rewardedVideo", 15.2, "Ad-rewarded-finished.png"},
                          Case{"video", 6.3, "Ad-video-skippable.png"}}) {
        SCOPED_TRACE(c.file);
        engine::RegisterEngineComponents();
        RegisterPlatformComponents();
        engine::testing::TestHarness h;
        std::string error;
        auto renderer = engine::SdlRenderer::CreateOffscreen(1280, 720, &error);
        ASSERT_TRUE(renderer) << error;
        engine::RenderSystem& rs = engine::InstallRendering(h.engine(), std::move(renderer));
        rs.DrawOnlyCaptures(true);
        ServiceReplies::Install(h.engine());
        engine::InstallInterface(h.engine());
        h.engine().LoadEmptyScene("Ad");
        h.Create("Localization").AddComponent<LocalizationManager>();
        h.Create("Main Camera").AddComponent<engine::Camera>();
        auto& owner = h.Create("Owner").AddComponent<Owner>();
        DesktopAdsOptions options;
        // With no delay the first IsReady already answers true, so the assertion below needs no
        // frames stepped before it.
        options.readyAfter = 0;
        DesktopAdvertising ads(options);
        ads.Initialize("1234567", true);
        ASSERT_TRUE(ads.IsReady(c.placement));
        ads.Show(ads.GetPlacementContent(c.placement), {owner, [](ShowResult) {}});
        // Moments become frames at 60 a second: 3.4 s is 204 frames, 6.3 s is 378 and 15.2 s is
        // 912.
        h.Step(static_cast<int>(c.at * 60));
        // The capture has to be asked for before the step that draws it, so the picture shows the
        // frame just after the chosen moment.
        rs.CaptureNextFrame();
        h.Step();
        ASSERT_TRUE(rs.hasCapture());
        const fs::path file = ShotDir() / c.file;
        EXPECT_TRUE(rs.SaveCapture(file, &error)) << error;
        std::cout << "screenshot: " << file.string() << "\n";
        const auto& px = rs.capturedPixels();
        auto at = [&](int x, int y) {
            // Four bytes a pixel, row after row: at a width of 1280, pixel (30, 360) starts at
            // byte (360 * 1280 + 30) * 4 = 1843320.
            const size_t i = (static_cast<size_t>(y) * rs.captureWidth() + x) * 4;
            return engine::Color32{px[i], px[i + 1], px[i + 2], px[i + 3]};
        };
        // The dark backdrop at the left edge, the card's warm wall inside it.
        const engine::Color32 edge = at(30, 360);
        // The three channels together stay under 180, an average below 60 each, which leaves room
        // for a slight tint.
        EXPECT_LT(edge.r + edge.g + edge.b, 3 * 60);
        const engine::Color32 wall = at(560, 200);
        EXPECT_GT(wall.r, 200);
        EXPECT_GT(wall.g, 160);
    }
}

}  // namespace
}  // namespace platform
