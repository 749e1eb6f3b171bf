// The revive offer, the advertisement and the defeat screen of the real game, drawn headless;
// the PNGs are kept (in $BRAMBURY_SCREENSHOT_DIR, else a temporary folder) for people to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "DrawnGame.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Text.h"
#include "platform/localization/LocalizationManager.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class EndScreensShot : public DrawnGame {
protected:
    EndScreensShot() : DrawnGame("brambury-ui") {}
    /// Draws the next frame and keeps it as `file`.
    void Shot(const std::string& file) {
        Draw();
        Keep(file);
    }
    engine::Color32 Pixel(int x, int y) {
        const auto& px = render->capturedPixels();
        const size_t i = (static_cast<size_t>(y) * render->captureWidth() + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    std::string TextOf(const std::string& path) {
        return scene().Find(path, true)->GetComponent<engine::Text>()->text;
    }
};

}  // namespace

TEST_F(EndScreensShot, TheReviveOfferTheAdvertisementAndTheDefeatScreen) {
    UseAds(platform::DesktopAdsOptions::Mode::Finish, 0);
    StartARun(160, 1);
    DieAt(118);
    Seconds(1.6);  // the death's second, then the dialog comes in
    ASSERT_TRUE(Shown("UI/ReviveScreen/Window"));
    EXPECT_EQ(TextOf("UI/ReviveScreen/Window/DistanceValue"), "118");
    EXPECT_EQ(TextOf("UI/ReviveScreen/Window/Record/RecordValue"), "160");
    Shot("Game-revive-offer.png");
    // The panel's cream at the middle of the dialog, left of the distance.
    const engine::Color32 panel = Pixel(400, 330);
    EXPECT_GT(panel.r, 230);
    EXPECT_GT(panel.g, 220);

    Click("BtnYes");
    ASSERT_TRUE(Until([&] { return Shown("Advertisement"); }, 3));
    Seconds(3.3);
    Shot("Game-advertisement.png");
    ASSERT_TRUE(
        Until([&] { return engine::InputSystem::ResolveClick("BtnCloseAd").has_value(); }, 16));
    Click("BtnCloseAd");
    ASSERT_TRUE(Until([] { return engine::Log::RingContains("Revive on: "); }, 3));
    Seconds(1);

    DieAt(130);  // revived already: no offer, and the last life goes
    ASSERT_TRUE(Until([&] { return Shown("UI/DefeatScreen/Window"); }, 2));
    Seconds(0.6);
    EXPECT_EQ(TextOf("UI/DefeatScreen/Window/Text_High_Score"), "130");
    Shot("Game-defeat-screen.png");
    const engine::Color32 button = Pixel(640, 360 + 168);
    EXPECT_GT(button.r, 180) << "the watch button's orange";
}

// The longest words of the four languages stay inside the dialogs' buttons and ribbons.
TEST_F(EndScreensShot, TheDialogsInEachLanguage) {
    for (const char* language : {"German", "Portuguese", "Spanish"}) {
        SCOPED_TRACE(language);
        engine::Preferences::SetString(platform::LocalizationManager::kPreferenceKey, language);
        UseAds(platform::DesktopAdsOptions::Mode::Finish, 0);
        StartARun(160, 1);
        DieAt(118);
        Seconds(1.6);
        ASSERT_TRUE(Shown("UI/ReviveScreen/Window"));
        EXPECT_NE(TextOf("UI/ReviveScreen/Window/Ribbon/Title"), "Continue?");
        Shot(std::string("Game-revive-offer-") + language + ".png");
        Click("BtnNo");
        ASSERT_TRUE(Until([&] { return Shown("UI/DefeatScreen/Window"); }, 3));
        Seconds(0.6);
        EXPECT_NE(TextOf("UI/DefeatScreen/Window/BtnWatchVideo/Label"),
                  "Watch a video for 9 lives");
        Shot(std::string("Game-defeat-screen-") + language + ".png");
        h->engine().LoadEmptyScene();
        TearDown();
        SetUp();
    }
}

// Yes with no video ready: the offer stays up a while and says the video is loading.
TEST_F(EndScreensShot, TheOfferSaysTheVideoIsLoading) {
    UseAds(platform::DesktopAdsOptions::Mode::Never, 0);
    StartARun(160, 3);
    DieAt(118);
    Seconds(1.6);
    Click("BtnYes");
    Seconds(1.2);
    ASSERT_TRUE(Shown("UI/ReviveScreen/Window/Loading"));
    EXPECT_EQ(TextOf("UI/ReviveScreen/Window/Loading"), "Loading the video...");
    Shot("Game-revive-loading.png");
}
