#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/render/SdlRenderer.h"

using namespace engine;

// SDL's dummy video driver, asked for by name, stands in for a display: the window path runs
// without one.
TEST(SdlWindow, OpensAResizableWindowOnTheDriverAskedFor) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto window = SdlRenderer::CreateWindowed("test", 320, 200, false, &error);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(window->windowed());
    EXPECT_EQ(window->OutputSize(), Vec2(320, 200));
    EXPECT_EQ(window->PixelsPerPoint(), Vec2(1, 1));
    EXPECT_NE(SDL_GetWindowFlags(window->window()) & SDL_WINDOW_RESIZABLE, 0u);
    window->Clear(Color(0, 1, 0, 1));
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window->ReadPixels(pixels, w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(pixels[1], 255) << "green";
    window->Present();
}
