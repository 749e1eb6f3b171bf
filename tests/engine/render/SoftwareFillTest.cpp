// Translucent rectangles filled into the software renderer's in-memory frame (by a table of
// what SDL's blend makes of each byte) come out as SDL fills them into a target of the same
// size: every case is drawn both ways over the same picture.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/render/DrawBatcher.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SdlRenderer.h"

using namespace engine;

namespace {

// Appends four corners to `v` and their indices to `idx`, shifted by the vertices already there,
// so several quads can share one draw: the second quad's indices start at 4. The two vectors must
// be filled and cleared together.
void FlatQuad(std::vector<RenderVertex>& v, std::vector<int>& idx, float x0, float y0, float x1,
              float y1, Color c) {
    const int base = static_cast<int>(v.size());
    v.push_back({{x0, y1}, c, {0, 1}});
    v.push_back({{x1, y1}, c, {1, 1}});
    v.push_back({{x1, y0}, c, {1, 0}});
    v.push_back({{x0, y0}, c, {0, 0}});
    for (int i : DrawBatcher::kQuadIndices)
        idx.push_back(base + i);
}

// `colors` is read with the index of `rects`, so it must be at least as long.
struct FillCase {
    const char* name;
    std::vector<std::array<float, 4>> rects;  // x0 y0 x1 y1, may reach outside the frame
    std::vector<Color> colors;                // one each
};

}  // namespace

TEST(SoftwareFill, TranslucentRectsFillTheFrameAsTheyFillATarget) {
    // constexpr also lets these ints stand in the float braces below, where a plain int would be a
    // narrowing error.
    constexpr int kW = 80, kH = 50;
    const FillCase cases[] = {
        {"a band", {{0, 30, kW, kH}}, {{0.1f, 0.1f, 0.2f, 0.55f}}},
        {"overlapping, of several colours",
         {{5, 5, 40, 30}, {20, 10, 70, 45}, {0, 0, 10, 10}},
         {{1, 0, 0, 0.5f}, {0.2f, 0.9f, 0.4f, 0.25f}, {1, 1, 1, 0.01f}}},
        {"reaching outside",
         {{-10, -5, 30, 20}, {60, 40, kW + 20, kH + 9}},
         {{0, 0, 1, 0.7f}, {0.5f, 0.5f, 0, 0.99f}}},
        {"opaque and clear ones among them",
         {{10, 10, 30, 30}, {15, 15, 50, 40}, {25, 5, 45, 25}},
         {{0.3f, 0.6f, 0.9f, 1}, {0.8f, 0.2f, 0.1f, 0.4f}, {1, 1, 1, 0}}},
        {"empty", {{20, 20, 20, 30}}, {{1, 0, 0, 0.5f}}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto r = SdlRenderer::CreateOffscreen(kW, kH, &error);
        ASSERT_TRUE(r) << error;
        RenderTexture target(kW, kH);
        // Reseeds its generator on each call, so both passes blend over the same picture. A failed
        // ASSERT in here leaves only the lambda, not the test.
        const auto drawInto = [&](RenderTexture* into, std::vector<uint8_t>& rgba) {
            r->SetRenderTarget(into);
            r->Clear({0.2f, 0.3f, 0.1f, 0.8f});
            // A picture of opaque and translucent patches to blend over.
            std::mt19937 rng(3);
            std::vector<RenderVertex> v;
            std::vector<int> idx;
            for (int i = 0; i < 12; ++i) {
                const float x = static_cast<float>(rng() % kW), y = static_cast<float>(rng() % kH);
                // Patches are 3 to 32 wide and 2 to 21 high and may run past the frame's edge.
                // Numbers 0, 3, 6 and 9 are translucent and blended; the others overwrite.
                FlatQuad(v, idx, x, y, x + 3 + rng() % 30, y + 2 + rng() % 20,
                         {(rng() % 256) / 255.0f, (rng() % 256) / 255.0f, (rng() % 256) / 255.0f,
                          i % 3 ? 1.0f : 0.6f});
                r->DrawGeometry(static_cast<const Texture2D*>(nullptr), v, idx,
                                i % 3 ? BlendMode::None : BlendMode::Alpha);
                // Emptied so that the next patch's indices start from 0 again.
                v.clear();
                idx.clear();
            }
            for (size_t i = 0; i < c.rects.size(); ++i)
                FlatQuad(v, idx, c.rects[i][0], c.rects[i][1], c.rects[i][2], c.rects[i][3],
                         c.colors[i]);
            // One draw holds all the case's rectangles, so overlapping ones must blend in the
            // order listed.
            r->DrawGeometry(static_cast<const Texture2D*>(nullptr), v, idx, BlendMode::Alpha);
            int w = 0, h = 0;
            ASSERT_TRUE(r->ReadPixels(rgba, w, h));
        };
        std::vector<uint8_t> byHand, bySdl;
        drawInto(nullptr, byHand);
        drawInto(&target, bySdl);
        // Guards the loop below, which indexes both buffers by the size of the first.
        ASSERT_EQ(byHand.size(), bySdl.size());
        int wrong = 0;
        // `wrong` counts every differing byte, but only the first three are reported. Byte 330 is
        // pixel 82, so it reads as 2,1 byte 2.
        for (size_t i = 0; i < byHand.size(); ++i)
            if (byHand[i] != bySdl[i] && wrong++ < 3)
                ADD_FAILURE() << "pixel " << (i / 4) % kW << "," << i / 4 / kW << " byte " << i % 4
                              << ": by hand " << int{byHand[i]} << ", SDL " << int{bySdl[i]};
        EXPECT_EQ(wrong, 0);
    }
}
