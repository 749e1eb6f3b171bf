// Quads through SDL's software renderer (headless screenshots, machines without a graphics
// card): a large picture comes out whole, and a clipped text's coordinates that round a hair
// past 1 still draw it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/DrawBatcher.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture2D.h"

using namespace engine;

namespace {

// A picture of four coloured quarters: red, green over blue, white.
std::shared_ptr<Texture2D> Quarters(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = !bottom || right ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = bottom ? 255 : 0;
            p[3] = 255;
        }
    return Texture2D::FromRgba(width, height, rgba.data(), "quarters");
}

// The quad the draw batcher makes: corners bottom-left, bottom-right, top-right, top-left (SDL
// pixels, y down), in the batcher's own triangle order.
void DrawQuad(Renderer& r, const Texture2D& t, float left, float top, float width, float height,
              float uRight = 1) {
    const Color white = Color::white();
    const std::vector<RenderVertex> v = {{{left, top + height}, white, {0, 1}},
                                         {{left + width, top + height}, white, {uRight, 1}},
                                         {{left + width, top}, white, {uRight, 0}},
                                         {{left, top}, white, {0, 0}}};
    r.DrawGeometry(&t, v, {DrawBatcher::kQuadIndices.begin(), DrawBatcher::kQuadIndices.end()},
                   BlendMode::Alpha);
}

struct Pixel {
    int r, g, b;
};

}  // namespace

TEST(SoftwareQuads, ALargePictureComesOutWholeAtEveryPlace) {
    std::string error;
    auto r = SdlRenderer::CreateOffscreen(1920, 1080, &error);
    ASSERT_TRUE(r) << error;
    const auto picture = Quarters(1024, 512);
    // Sizes around and above the picture's own, at fractional places.
    for (const float width : {600.3f, 915.6f, 1080.25f, 1500.8f}) {
        SCOPED_TRACE(width);
        r->Clear(Color(0, 0, 0, 1));
        const float left = 201.37f, top = 120.71f, height = width / 2;
        DrawQuad(*r, *picture, left, top, width, height);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(r->ReadPixels(rgba, w, h));
        const auto at = [&](float fx, float fy) {
            const int x = static_cast<int>(left + fx * width),
                      y = static_cast<int>(top + fy * height);
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            return Pixel{p[0], p[1], p[2]};
        };
        // Each quarter sampled all over, the corners near the diagonal included.
        for (const float fx : {0.05f, 0.3f, 0.45f, 0.55f, 0.7f, 0.95f})
            for (const float fy : {0.05f, 0.3f, 0.45f, 0.55f, 0.7f, 0.95f}) {
                const Pixel p = at(fx, fy);
                const bool right = fx > 0.5f, bottom = fy > 0.5f;
                EXPECT_EQ(p.r, !bottom || right ? 255 : 0) << fx << ", " << fy;
                EXPECT_EQ(p.g, right ? 255 : 0) << fx << ", " << fy;
                EXPECT_EQ(p.b, bottom ? 255 : 0) << fx << ", " << fy;
            }
    }
}

TEST(SoftwareQuads, ACoordinateAHairPastOneStillDraws) {
    std::string error;
    auto r = SdlRenderer::CreateOffscreen(200, 100, &error);
    ASSERT_TRUE(r) << error;
    const auto picture = Quarters(40, 20);
    r->Clear(Color(0, 0, 0, 1));
    DrawQuad(*r, *picture, 10.4f, 20.6f, 47.2f, 21.3f, 1.0000001f);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(r->ReadPixels(rgba, w, h));
    const uint8_t* p = &rgba[(static_cast<size_t>(25) * w + 15) * 4];
    EXPECT_EQ(p[0], 255) << "the top-left quarter is red";
}
