// Adding a render target into the in-memory frame by hand gives SDL's own pixels: each case
// is drawn both ways, through SDL's surface blits (what its software renderer does for an
// additive copy) and through SoftAdd, over the same frame; and the software renderer, which
// adds a target into its frame by hand, draws what SDL draws into a target of the same size.

#include "engine/render/SoftAdd.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/render/DrawBatcher.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SdlRenderer.h"

using namespace engine;

namespace {

struct AddCase {
    const char* name;
    int fromW, fromH;
    int dstX, dstY, dstW, dstH;  // may reach outside the 64 x 48 frame
    uint32_t mod;                // 0xAARRGGBB
    int blackPercent;            // texels left black
};

// Random texels, some black (with any alpha), some translucent.
std::vector<uint32_t> Texels(int w, int h, int blackPercent, unsigned seed) {
    // The seed fixes the sequence, so a failing case can be run again with the same texels.
    std::mt19937 rng(seed);
    std::vector<uint32_t> t(static_cast<size_t>(w) * h);
    for (uint32_t& p : t) {
        p = rng();
        // The mask clears the colour and leaves the alpha. The remainder runs from 0 to 99, so 0
        // percent blackens no texel here and 100 percent blackens them all.
        if (static_cast<int>(rng() % 100) < blackPercent) p &= 0xFF000000u;
        if (rng() % 2) p |= 0xFF000000u;
    }
    return t;
}

// The surface uses the vector's memory without copying it, so a blit writes straight into the
// vector. The vector must outlive the surface and must not be resized meanwhile; freeing the
// surface leaves the pixels alone. The pitch is in bytes, hence w * 4. The result is null on
// failure, which the caller has to check.
SDL_Surface* Wrap(std::vector<uint32_t>& pixels, int w, int h) {
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4,
                                              SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace

TEST(SoftAdd, AddsAsSdlsAdditiveCopyDoes) {
    constexpr int kW = 64, kH = 48;
    const AddCase cases[] = {
        {"same size", 20, 10, 5, 7, 20, 10, 0xFFFFFFFF, 30},
        {"four times larger", 12, 9, 0, 0, 48, 36, 0xFFE6E6E6, 50},
        {"uneven stretch", 7, 5, 3, 2, 50, 41, 0xFFFFFFFF, 20},
        {"shrunk", 40, 30, 10, 10, 13, 9, 0xFFFFFFFF, 20},
        {"tinted, translucent", 9, 9, 1, 1, 30, 27, 0x80C04020, 10},
        {"one texel", 1, 1, 4, 4, 17, 13, 0xFFFFFFFF, 0},
        {"all black", 10, 10, 0, 0, 40, 40, 0xFFFFFFFF, 100},
        {"whole frame", 16, 12, 0, 0, kW, kH, 0xFFE6E6E6, 60},
    };
    unsigned seed = 1;
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> from = Texels(c.fromW, c.fromH, c.blackPercent, seed++);
        const std::vector<uint32_t> frame = Texels(kW, kH, 20, seed++);
        // Both ways start from the same frame, and the untouched original is kept to show what a
        // wrong pixel was before.
        std::vector<uint32_t> bySdl = frame, byHand = frame;

        SDL_Surface* src = Wrap(from, c.fromW, c.fromH);
        SDL_Surface* dst = Wrap(bySdl, kW, kH);
        ASSERT_TRUE(src && dst) << SDL_GetError();
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_ADD);
        // The tint is split as SDL wants it: 0x80C04020 gives red 192, green 64, blue 32 and,
        // below, alpha 128.
        SDL_SetSurfaceColorMod(src, (c.mod >> 16) & 0xFF, (c.mod >> 8) & 0xFF, c.mod & 0xFF);
        SDL_SetSurfaceAlphaMod(src, c.mod >> 24);
        SDL_Rect d{c.dstX, c.dstY, c.dstW, c.dstH};
        if (c.dstW == c.fromW && c.dstH == c.fromH)
            ASSERT_EQ(SDL_BlitSurface(src, nullptr, dst, &d), 0) << SDL_GetError();
        else
            ASSERT_EQ(SDL_BlitScaled(src, nullptr, dst, &d), 0) << SDL_GetError();
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);

        SoftAdd add;
        add.Add(from.data(), c.fromW, c.fromH, c.fromW, {byHand.data(), kW, kH, kW}, c.dstX, c.dstY,
                c.dstW, c.dstH, c.mod);
        // Every differing pixel is counted, but only the first three are printed, so a broken case
        // does not flood the log.
        int wrong = 0;
        for (size_t i = 0; i < frame.size(); ++i)
            if (bySdl[i] != byHand[i] && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": SDL " << std::hex
                              << bySdl[i] << ", by hand " << byHand[i] << ", was " << frame[i];
        EXPECT_EQ(wrong, 0);
    }
}

namespace {

// A quad as the batcher makes it (corners bottom-left, bottom-right, top-right, top-left), of
// one colour, taking the texture coordinates u0..u1, v0..v1.
void Quad(std::vector<RenderVertex>& v, std::vector<int>& idx, float x0, float y0, float x1,
          float y1, float u0, float v0, float u1, float v1, Color tint) {
    // The batcher's indices count from a quad's own first corner, so they are shifted by the
    // vertices already there: a second quad uses 4 to 7.
    const int base = static_cast<int>(v.size());
    v.push_back({{x0, y1}, tint, {u0, v1}});
    v.push_back({{x1, y1}, tint, {u1, v1}});
    v.push_back({{x1, y0}, tint, {u1, v0}});
    v.push_back({{x0, y0}, tint, {u0, v0}});
    for (int i : DrawBatcher::kQuadIndices)
        idx.push_back(base + i);
}

// One picture drawn additively as one or more quads in frame pixels, with the same grey tint on
// all of them.
struct TargetCase {
    const char* name;
    int glowW, glowH;
    std::vector<std::array<float, 8>> quads;  // x0 y0 x1 y1 u0 v0 u1 v1
    float tint;
    bool turned;  // the first quad's corners turned: not upright, drawn by SDL
};

}  // namespace

// Draws the same additive quads twice with one renderer, first into its own frame and then into a
// RenderTexture of equal size, and compares the bytes read back.
TEST(SoftAdd, TheSoftwareRendererAddsATargetIntoItsFrameAsIntoATarget) {
    constexpr int kW = 96, kH = 64;
    const TargetCase cases[] = {
        {"quarter size, whole frame", 24, 16, {{0, 0, kW, kH, 0, 0, 1, 1}}, 0.9f, false},
        {"same size, parts",
         kW,
         kH,
         {{8, 4, 40, 30, 8.f / kW, 4.f / kH, 40.f / kW, 30.f / kH},
          {50, 20, 90, 60, 50.f / kW, 20.f / kH, 90.f / kW, 60.f / kH}},
         1,
         false},
        {"parts of a quarter picture, uneven edges",
         24,
         16,
         {{5, 3, 61, 47, 5.f / kW, 3.f / kH, 61.f / kW, 47.f / kH}},
         0.6f,
         false},
        {"reaching outside the frame", 24, 16, {{-20, -10, kW + 13, kH + 7, 0, 0, 1, 1}}, 1, false},
        {"a turned quad among them",
         24,
         16,
         {{0, 0, kW, kH, 0, 0, 1, 1}, {10, 10, 30, 30, 0, 0, 1, 1}},
         0.5f,
         true},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto r = SdlRenderer::CreateOffscreen(kW, kH, &error);
        ASSERT_TRUE(r) << error;
        // A glow picture: black with a few lit rectangles, some translucent.
        RenderTexture glow(c.glowW, c.glowH), frameTarget(kW, kH);
        r->SetRenderTarget(&glow);
        r->Clear(Color::black());
        std::mt19937 rng(7);
        for (int i = 0; i < 6; ++i) {
            std::vector<RenderVertex> v;
            std::vector<int> idx;
            const float x = static_cast<float>(rng() % c.glowW),
                        y = static_cast<float>(rng() % c.glowH);
            // Rectangles alternate between half and full alpha; being drawn with BlendMode::None,
            // they replace what lies beneath instead of mixing with it.
            const Color color{(rng() % 256) / 255.0f, (rng() % 256) / 255.0f,
                              (rng() % 256) / 255.0f, i % 2 ? 1.0f : 0.5f};
            Quad(v, idx, x, y, x + 1 + rng() % 9, y + 1 + rng() % 7, 0, 0, 1, 1, color);
            // The cast picks the Texture2D overload, as a bare nullptr would fit the RenderTexture
            // one too. Without a texture the vertex colour fills the quad.
            r->DrawGeometry(static_cast<const Texture2D*>(nullptr), v, idx, BlendMode::None);
        }
        std::vector<RenderVertex> v;
        std::vector<int> idx;
        for (const auto& q : c.quads)
            Quad(v, idx, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7],
                 {c.tint, c.tint, c.tint, 1});
        // Only the positions of two opposite corners change places. The quad covers the same
        // rectangle, but its picture is mirrored across a diagonal, which a plain rectangle copy
        // cannot draw.
        if (c.turned) std::swap(v[0].position, v[2].position);
        // A null target means the renderer's own frame. The lambda must return void for the ASSERT
        // macros to compile, and a failed one leaves only the lambda, not the test.
        const auto drawInto = [&](RenderTexture* target, std::vector<uint8_t>& rgba) {
            r->SetRenderTarget(target);
            r->Clear({0.2f, 0.3f, 0.1f, 1});
            r->DrawGeometry(&glow, v, idx, BlendMode::Additive);
            int w = 0, h = 0;
            ASSERT_TRUE(r->ReadPixels(rgba, w, h));
            ASSERT_EQ(w, kW);
        };
        std::vector<uint8_t> byHand, bySdl;
        drawInto(nullptr, byHand);
        drawInto(&frameTarget, bySdl);
        ASSERT_EQ(byHand.size(), bySdl.size());
        int wrong = 0, lit = 0;
        for (size_t i = 0; i < byHand.size(); ++i) {
            wrong += byHand[i] != bySdl[i];
            // Counts colour bytes that the glow moved off the clear colour; every fourth byte is
            // alpha and is skipped. The clear colour 0.2, 0.3, 0.1 comes to about 51, 77 and 26
            // out of 255, and a difference of 1 is put down to rounding.
            lit += i % 4 != 3 && std::abs(bySdl[i] - int{i % 4 == 0   ? 51
                                                         : i % 4 == 1 ? 77
                                                                      : 26}) > 1;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(lit, 0) << "the glow added nothing: the case shows nothing";
    }
}
