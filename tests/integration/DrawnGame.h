#pragma once
// The whole game drawn into memory by SDL's software renderer, for tests that look at what a
// player sees. The PNGs are kept (in $BRAMBURY_SCREENSHOT_DIR, else a temporary folder of the
// fixture's own) for people to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "AdsGame.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"

namespace testing_support {

class DrawnGame : public AdsGame {
protected:
    static constexpr int kWidth = 1280, kHeight = 720;

    /// `folder` names the temporary folder the shots go to without $BRAMBURY_SCREENSHOT_DIR.
    explicit DrawnGame(std::string folder) : folder_(std::move(folder)) {}

    void SetUp() override {
        std::string error;
        systems.renderer = engine::SdlRenderer::CreateOffscreen(kWidth, kHeight, &error);
        ASSERT_TRUE(systems.renderer) << error;
        AdsGame::SetUp();
        render = h->engine().GetSystem<engine::RenderSystem>();
        ASSERT_TRUE(render);
        render->DrawOnlyCaptures(true);
    }

    std::filesystem::path ShotDir() const {
        const char* env = std::getenv("BRAMBURY_SCREENSHOT_DIR");
        std::filesystem::path dir = env && *env ? std::filesystem::path(env)
                                                : std::filesystem::temp_directory_path() / folder_;
        std::filesystem::create_directories(dir);
        return dir;
    }
    /// Draws the next frame into memory.
    void Draw() {
        render->CaptureNextFrame();
        Step();
        ASSERT_TRUE(render->hasCapture());
    }
    /// Keeps the frame last drawn as `file` in ShotDir().
    void Keep(const std::string& file) {
        std::string error;
        const std::filesystem::path path = ShotDir() / file;
        EXPECT_TRUE(render->SaveCapture(path, &error)) << error;
        std::cout << "screenshot: " << path.string() << "\n";
    }

    engine::RenderSystem* render = nullptr;

private:
    std::string folder_;
};

}  // namespace testing_support
