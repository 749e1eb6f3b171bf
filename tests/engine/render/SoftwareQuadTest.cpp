// Quads through SDL's software renderer (headless screenshots, machines without a graphics
// card): a large picture comes out whole, a clipped text's coordinates that round a hair past 1
// still draw it, flat rectangles fill exactly their pixels, only what blending cannot change is
// copied, and a picture drawn scaled frame after frame is stretched once.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// What SDL's software renderer makes of one upright quad of `picture` with texture
// coordinates u0..u1, v0..v1 over left..right, top..bottom (rounded), drawn onto `frame`: the
// texels the coordinates fall in, stretched linearly to the quad's size, then tinted and
// blended in.
void SdlScaledCopy(SDL_Surface* frame, const Texture2D& picture, float left, float top, float right,
                   float bottom, Color tint, float u0, float v0, float u1, float v1,
                   BlendMode blend) {
    const float tw = static_cast<float>(picture.width()), th = static_cast<float>(picture.height());
    SDL_Rect src{static_cast<int>(u0 * tw), static_cast<int>(v0 * th), 0, 0};
    src.w = static_cast<int>(u1 * tw - static_cast<float>(src.x));
    src.h = static_cast<int>(v1 * th - static_cast<float>(src.y));
    SDL_Rect dst{static_cast<int>(std::round(left)), static_cast<int>(std::round(top)), 0, 0};
    dst.w = static_cast<int>(std::round(right)) - dst.x;
    dst.h = static_cast<int>(std::round(bottom)) - dst.y;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<Color32*>(picture.appliedPixels().data()), picture.width(), picture.height(), 32,
        picture.width() * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(from, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* stretched =
        SDL_CreateRGBSurfaceWithFormat(0, dst.w, dst.h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(SDL_SoftStretchLinear(argb, &src, stretched, nullptr), 0) << SDL_GetError();
    const auto byte = [](float v) { return static_cast<Uint8>(v * 255.0f + 0.5f); };
    SDL_SetSurfaceColorMod(stretched, byte(tint.r), byte(tint.g), byte(tint.b));
    SDL_SetSurfaceAlphaMod(stretched, byte(tint.a));
    SDL_SetSurfaceBlendMode(stretched, blend == BlendMode::None       ? SDL_BLENDMODE_NONE
                                       : blend == BlendMode::Additive ? SDL_BLENDMODE_ADD
                                                                      : SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(stretched, nullptr, frame, &dst);
    SDL_FreeSurface(stretched);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(from);
}

}  // namespace

// A picture drawn scaled is stretched as SDL's software renderer stretches it, once for a
// size drawn frame after frame and kept; cut by an edge, it is the part in view of the whole
// (SDL alone stretches only that part, from whole texels, so its picture shifts by up to a
// texel as it leaves the screen); the first frame already looks as the ones after it; and a
// kept stretch follows the picture when that changes.
TEST(SoftwareQuads, AStretchedPictureIsSdlsStretchFromTheFirstFrameOn) {
    const auto picture = Gradients(48, 40);
    struct Quad {
        float left, top, right, bottom;
        Color tint;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    };
    struct Case {
        const char* what;
        std::vector<Quad> quads;  // one draw
        BlendMode blend;
    };
    const Color white = Color::white();
    const std::vector<Case> cases = {
        {"enlarged, blended", {{10.3f, 12.6f, 131.4f, 95.2f, white}}, BlendMode::Alpha},
        {"shrunk, copied", {{20, 30, 51, 47, white}}, BlendMode::None},
        {"tinted, half transparent",
         {{5, 5, 150, 100, Color(1, 0.5f, 0.25f, 0.5f)}},
         BlendMode::Alpha},
        {"added", {{30, 20, 100, 90, Color(0.5f, 0.5f, 0.5f, 1)}}, BlendMode::Additive},
        {"part of the picture",
         {{15, 15, 140, 110, white, 0.25f, 0.1f, 0.75f, 0.6f}},
         BlendMode::Alpha},
        {"in order, with one at its own size",
         {{10, 10, 120, 100, white},
          {40, 30, 88, 70, white},
          {50, 40, 170, 115, Color(1, 1, 1, 0.7f)}},
         BlendMode::Alpha},
        {"off the left and top edges", {{-40.2f, -25.7f, 90.6f, 70.1f, white}}, BlendMode::Alpha},
        {"off the right and bottom edges",
         {{100.4f, 60.2f, 230.9f, 160.8f, white}},
         BlendMode::Alpha},
    };
    constexpr int kW = 180, kH = 120, kMargin = 100;
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SDL's own, with the quads wholly inside a larger frame.
        SDL_Surface* sdl = SDL_CreateRGBSurfaceWithFormat(0, kW + 2 * kMargin, kH + 2 * kMargin, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(sdl);
        SDL_FillRect(sdl, nullptr, SDL_MapRGBA(sdl->format, 26, 51, 77, 255));
        std::vector<RenderVertex> vertices;
        for (const Quad& q : c.quads) {
            SdlScaledCopy(sdl, *picture, q.left + kMargin, q.top + kMargin, q.right + kMargin,
                          q.bottom + kMargin, q.tint, q.u0, q.v0, q.u1, q.v1, c.blend);
            const auto v =
                PictureQuad(q.left, q.top, q.right, q.bottom, q.tint, q.u0, q.v0, q.u1, q.v1);
            vertices.insert(vertices.end(), v.begin(), v.end());
        }
        Frame expected;
        expected.w = sdl->w;
        expected.h = sdl->h;
        expected.rgba.resize(static_cast<size_t>(sdl->w) * sdl->h * 4);
        SDL_ConvertPixels(sdl->w, sdl->h, SDL_PIXELFORMAT_ARGB8888, sdl->pixels, sdl->pitch,
                          SDL_PIXELFORMAT_RGBA32, expected.rgba.data(), sdl->w * 4);
        SDL_FreeSurface(sdl);

        auto r = SdlRenderer::CreateOffscreen(kW, kH, &error);
        ASSERT_TRUE(r) << error;
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame == 0 ? "first frame" : "a later frame");
            r->BeginFrame();
            r->Clear(Color(0.1f, 0.2f, 0.3f, 1));
            r->DrawGeometry(picture.get(), vertices, QuadIndices(c.quads.size()), c.blend);
            const Difference d = Compare(Read(*r), expected, kMargin, kMargin);
            EXPECT_EQ(d.pixels, 0) << "by up to " << d.most;
        }
        EXPECT_GT(r->stretchedCopyCount(), 0u) << "the stretch is kept";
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
