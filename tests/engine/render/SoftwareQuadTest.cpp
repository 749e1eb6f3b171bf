// Quads through SDL's software renderer (headless screenshots, machines without a graphics
// card): a large picture comes out whole, a clipped text's coordinates that round a hair past 1
// still draw it, flat rectangles fill exactly their pixels, and only what blending cannot
// change is copied.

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

namespace {

// One quad of `color` over the pixels left..right, top..bottom, in the batcher's corner order.
std::vector<RenderVertex> QuadAt(float left, float top, float right, float bottom, Color color) {
    return {{{left, bottom}, color, {0, 1}},
            {{right, bottom}, color, {1, 1}},
            {{right, top}, color, {1, 0}},
            {{left, top}, color, {0, 0}}};
}

std::vector<int> QuadIndices(size_t quads) {
    std::vector<int> out;
    for (size_t q = 0; q < quads; ++q)
        for (int i : DrawBatcher::kQuadIndices)
            out.push_back(static_cast<int>(q * 4) + i);
    return out;
}

Pixel At(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return Pixel{p[0], p[1], p[2]};
}

}  // namespace

TEST(SoftwareQuads, FlatColourFillsExactlyItsPixelsBlendedAndInOrder) {
    std::string error;
    auto r = SdlRenderer::CreateOffscreen(100, 60, &error);
    ASSERT_TRUE(r) << error;
    struct Case {
        const char* what;
        bool withTurnedQuad;  // a quad that is no rectangle in the same draw
    };
    for (const Case c : {Case{"rectangles only", false}, Case{"with a turned quad", true}}) {
        SCOPED_TRACE(c.what);
        r->Clear(Color(0, 0, 1, 1));
        // Half-transparent red on the left, then opaque green over part of it: order matters.
        auto v = QuadAt(10.2f, 5.4f, 40.3f, 25.6f, Color(1, 0, 0, 0.5f));
        const auto green = QuadAt(30, 5, 50, 25, Color(0, 1, 0, 1));
        v.insert(v.end(), green.begin(), green.end());
        if (c.withTurnedQuad) {
            const Color white = Color::white();
            v.insert(v.end(), {{{70, 50}, white, {0, 1}},
                               {{90, 45}, white, {1, 1}},
                               {{85, 30}, white, {1, 0}},
                               {{65, 35}, white, {0, 0}}});
        }
        r->DrawGeometry(static_cast<const Texture2D*>(nullptr), v, QuadIndices(v.size() / 4),
                        BlendMode::Alpha);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(r->ReadPixels(rgba, w, h));
        // Edges round to whole pixels: 10..39 across, 5..25 down.
        EXPECT_EQ(At(rgba, w, 9, 15).b, 255);
        EXPECT_NEAR(At(rgba, w, 10, 15).r, 128, 1);
        EXPECT_NEAR(At(rgba, w, 10, 15).b, 127, 1);
        EXPECT_NEAR(At(rgba, w, 20, 5).r, 128, 1);
        EXPECT_EQ(At(rgba, w, 20, 4).r, 0);
        EXPECT_NEAR(At(rgba, w, 20, 25).r, 128, 1);
        EXPECT_EQ(At(rgba, w, 20, 26).r, 0);
        EXPECT_EQ(At(rgba, w, 35, 15).g, 255) << "the later quad is on top";
        EXPECT_EQ(At(rgba, w, 35, 15).r, 0);
        EXPECT_EQ(At(rgba, w, 50, 15).b, 255);
        if (c.withTurnedQuad) {
            EXPECT_EQ(At(rgba, w, 77, 40).r, 255);
        }
    }
}

TEST(SoftwareQuads, OnlyAnOpaquePictureAtFullAlphaIsCopied) {
    std::string error;
    auto r = SdlRenderer::CreateOffscreen(60, 40, &error);
    ASSERT_TRUE(r) << error;
    // A red picture; the second has one transparent pixel, top-left.
    std::vector<uint8_t> rgba(static_cast<size_t>(4) * 4 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 255;
        rgba[i + 3] = 255;
    }
    const auto solid = Texture2D::FromRgba(4, 4, rgba.data(), "solid");
    rgba[3] = 0;
    const auto holed = Texture2D::FromRgba(4, 4, rgba.data(), "holed");
    holed->filterMode = FilterMode::Point;
    holed->Apply();
    EXPECT_TRUE(solid->opaque());
    EXPECT_FALSE(holed->opaque());
    struct Case {
        const char* what;
        const Texture2D* texture;
        float alpha;
        Pixel inside, topLeft;
    };
    const Case cases[] = {
        {"opaque at full alpha", solid.get(), 1, {255, 0, 0}, {255, 0, 0}},
        {"opaque at half alpha", solid.get(), 0.5f, {128, 0, 127}, {128, 0, 127}},
        {"a hole at full alpha", holed.get(), 1, {255, 0, 0}, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->Clear(Color(0, 0, 1, 1));
        r->DrawGeometry(c.texture, QuadAt(0, 0, 40, 40, Color(1, 1, 1, c.alpha)), QuadIndices(1),
                        BlendMode::Alpha);
        std::vector<uint8_t> out;
        int w = 0, h = 0;
        ASSERT_TRUE(r->ReadPixels(out, w, h));
        const Pixel in = At(out, w, 25, 25), corner = At(out, w, 2, 2);
        EXPECT_NEAR(in.r, c.inside.r, 1);
        EXPECT_NEAR(in.b, c.inside.b, 1);
        EXPECT_NEAR(corner.r, c.topLeft.r, 1);
        EXPECT_NEAR(corner.b, c.topLeft.b, 1);
    }
}
