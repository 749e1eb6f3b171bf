// Quads through SDL's software renderer (headless screenshots, machines without a graphics
// card): a large picture comes out whole, a clipped text's coordinates that round a hair past 1
// still draw it, flat rectangles fill exactly their pixels, only what blending cannot change is
// copied, and a picture drawn scaled frame after frame is stretched once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

namespace {

// A picture of smooth gradients with a translucent band, so that any change in where a
// stretch samples shows in the pixels.
std::shared_ptr<Texture2D> Gradients(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
            p[3] = y > height / 3 && y < height / 2 ? 96 : 255;
        }
    return Texture2D::FromRgba(width, height, rgba.data(), "gradients");
}

// A quad of `picture`'s texels u0..u1, v0..v1 (0..1) over the pixels left..right, top..bottom.
std::vector<RenderVertex> PictureQuad(float left, float top, float right, float bottom, Color tint,
                                      float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    return {{{left, bottom}, tint, {u0, v1}},
            {{right, bottom}, tint, {u1, v1}},
            {{right, top}, tint, {u1, v0}},
            {{left, top}, tint, {u0, v0}}};
}

struct Frame {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
};

Frame Read(SdlRenderer& r) {
    Frame f;
    EXPECT_TRUE(r.ReadPixels(f.rgba, f.w, f.h));
    return f;
}

// Pixels of `a` that differ from those of `b` `dx`, `dy` pixels further on, and by how much at
// most (any channel).
struct Difference {
    int pixels = 0, most = 0;
};

Difference Compare(const Frame& a, const Frame& b, int dx, int dy) {
    Difference d;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const uint8_t* p = &a.rgba[(static_cast<size_t>(y) * a.w + x) * 4];
            const uint8_t* q = &b.rgba[(static_cast<size_t>(y + dy) * b.w + x + dx) * 4];
            int most = 0;
            for (size_t k = 0; k < 3; ++k)
                most = std::max(most, std::abs(int{p[k]} - int{q[k]}));
            d.pixels += most > 0;
            d.most = std::max(d.most, most);
        }
    return d;
}

// The quads moved by `by` pixels.
std::vector<RenderVertex> Moved(std::vector<RenderVertex> quads, Vec2 by) {
    for (RenderVertex& v : quads)
        v.position = v.position + by;
    return quads;
}

}  // namespace

// A picture drawn scaled at one size frame after frame is stretched once and kept; what comes
// out is what SDL's own stretch at every draw gives, in the draw's order with the quads drawn
// as triangles; cut by an edge, it is the part in view of the whole (SDL alone stretches only
// that part, from whole texels, so its picture shifts by up to a texel); and it follows the
// picture when that changes.
TEST(SoftwareQuads, AKeptStretchDrawsWhatSdlStretchesAtEveryDraw) {
    const auto picture = Gradients(48, 40);
    struct Case {
        const char* what;
        std::vector<RenderVertex> quads;
        BlendMode blend;
    };
    const auto joined = [](std::initializer_list<std::vector<RenderVertex>> parts) {
        std::vector<RenderVertex> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Color white = Color::white();
    const std::vector<RenderVertex> turned = {{{70, 90}, white, {0, 1}},
                                              {{110, 80}, white, {1, 1}},
                                              {{100, 40}, white, {1, 0}},
                                              {{60, 50}, white, {0, 0}}};
    const std::vector<Case> cases = {
        {"enlarged, blended", {PictureQuad(10.3f, 12.6f, 131.4f, 95.2f, white)}, BlendMode::Alpha},
        {"shrunk, copied", {PictureQuad(20, 30, 51, 47, white)}, BlendMode::None},
        {"tinted, half transparent",
         {PictureQuad(5, 5, 150, 100, Color(1, 0.5f, 0.25f, 0.5f))},
         BlendMode::Alpha},
        {"added", {PictureQuad(30, 20, 100, 90, Color(0.5f, 0.5f, 0.5f, 1))}, BlendMode::Additive},
        {"part of the picture",
         {PictureQuad(15, 15, 140, 110, white, 0.25f, 0.1f, 0.75f, 0.6f)},
         BlendMode::Alpha},
        {"in order with a turned quad and an unscaled one",
         joined({PictureQuad(10, 10, 120, 100, white), turned, PictureQuad(40, 30, 88, 70, white),
                 PictureQuad(50, 40, 170, 115, Color(1, 1, 1, 0.7f))}),
         BlendMode::Alpha},
        {"off the left and top edges",
         {PictureQuad(-40.2f, -25.7f, 90.6f, 70.1f, white)},
         BlendMode::Alpha},
        {"off the right and bottom edges",
         {PictureQuad(100.4f, 60.2f, 230.9f, 160.8f, white)},
         BlendMode::Alpha},
    };
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> indices = QuadIndices(c.quads.size() / 4);
        // SDL's own draw, the quads wholly in view of a larger target: a renderer whose frames
        // never advance keeps no stretch.
        auto sdl = SdlRenderer::CreateOffscreen(400, 300, &error);
        auto kept = SdlRenderer::CreateOffscreen(180, 120, &error);
        ASSERT_TRUE(sdl && kept) << error;
        sdl->Clear(Color(0.1f, 0.2f, 0.3f, 1));
        sdl->DrawGeometry(picture.get(), Moved(c.quads, {100, 100}), indices, c.blend);
        for (int frame = 0; frame < 3; ++frame) {
            kept->BeginFrame();
            kept->Clear(Color(0.1f, 0.2f, 0.3f, 1));
            kept->DrawGeometry(picture.get(), c.quads, indices, c.blend);
        }
        EXPECT_GT(kept->stretchedCopyCount(), 0u) << "the stretch is kept";
        const Difference d = Compare(Read(*kept), Read(*sdl), 100, 100);
        EXPECT_EQ(d.pixels, 0) << "by up to " << d.most;
    }

    // The picture changes: its kept stretch is made again.
    auto kept = SdlRenderer::CreateOffscreen(180, 120, &error);
    ASSERT_TRUE(kept) << error;
    const auto changing = Gradients(48, 40);
    const auto quad = PictureQuad(10, 10, 150, 110, white);
    for (int frame = 0; frame < 3; ++frame) {
        kept->BeginFrame();
        kept->DrawGeometry(changing.get(), quad, QuadIndices(1), BlendMode::None);
    }
    for (int y = 0; y < changing->height(); ++y)
        for (int x = 0; x < changing->width(); ++x)
            changing->SetPixel(x, y, Color32{0, 255, 0, 255});
    changing->Apply();
    kept->BeginFrame();
    kept->DrawGeometry(changing.get(), quad, QuadIndices(1), BlendMode::None);
    const Frame f = Read(*kept);
    EXPECT_EQ(At(f.rgba, f.w, 80, 60).g, 255);
    EXPECT_EQ(At(f.rgba, f.w, 80, 60).r, 0);
}

// Stretches are kept only for what is drawn at one size in frames that follow each other, and
// are let go once it is no longer drawn or its picture dies.
TEST(SoftwareQuads, StretchesAreKeptOnlyWhileTheyAreDrawn) {
    std::string error;
    auto r = SdlRenderer::CreateOffscreen(200, 150, &error);
    ASSERT_TRUE(r) << error;
    const auto picture = Gradients(32, 32);
    const Color white = Color::white();
    // A zoom: a new size every frame.
    for (int frame = 0; frame < 10; ++frame) {
        r->BeginFrame();
        const float size = 40.0f + static_cast<float>(frame) * 3;
        r->DrawGeometry(picture.get(), PictureQuad(10, 10, 10 + size, 10 + size, white),
                        QuadIndices(1), BlendMode::Alpha);
    }
    EXPECT_EQ(r->stretchedCopyCount(), 0u) << "a size drawn in one frame is not kept";
    // Drawn at its own size: SDL copies it as it is.
    for (int frame = 0; frame < 3; ++frame) {
        r->BeginFrame();
        r->DrawGeometry(picture.get(), PictureQuad(10, 10, 42, 42, white), QuadIndices(1),
                        BlendMode::Alpha);
    }
    EXPECT_EQ(r->stretchedCopyCount(), 0u) << "nothing to stretch at its own size";
    for (int frame = 0; frame < 3; ++frame) {
        r->BeginFrame();
        r->DrawGeometry(picture.get(), PictureQuad(10, 10, 90, 90, white), QuadIndices(1),
                        BlendMode::Alpha);
    }
    EXPECT_EQ(r->stretchedCopyCount(), 1u);
    for (int frame = 0; frame < 120; ++frame)
        r->BeginFrame();
    EXPECT_EQ(r->stretchedCopyCount(), 0u) << "let go once not drawn for a while";

    auto dying = Gradients(16, 16);
    for (int frame = 0; frame < 3; ++frame) {
        r->BeginFrame();
        r->DrawGeometry(dying.get(), PictureQuad(10, 10, 90, 90, white), QuadIndices(1),
                        BlendMode::Alpha);
    }
    EXPECT_EQ(r->stretchedCopyCount(), 1u);
    dying.reset();
    EXPECT_EQ(r->stretchedCopyCount(), 0u) << "let go with its picture";
}
