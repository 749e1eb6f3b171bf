/*
 * Copies, adds and blurs whole frames between render targets, drawing only the parts that can
 * change the result. Each pass picks regions from what the source records about its content, draws
 * them as one batch of quads, and then notes on the destination what it now holds. The next pass
 * that reads that destination relies on this record, so drawing and noting must stay in step. The
 * material overload builds its passes from Clear, DrawRegions and the plain Blit.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/DrawBatcher.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTexturePool.h"

namespace engine {

namespace {
RenderSystem* System() {
    Engine* e = Engine::TryGet();
    return e ? e->GetSystem<RenderSystem>() : nullptr;
}

struct Size {
    int w, h;
};

Size SizeOf(const RenderSystem& rs, const RenderTexture* target) {
    // A null target stands for the output, whose size comes from the render system.
    if (target) return {target->width(), target->height()};
    const Vec2 s = rs.screenSize();
    return {static_cast<int>(s.x), static_cast<int>(s.y)};
}

// Whether what lies outside the source's drawn parts changes nothing under `blend`.
bool OutsideAddsNothing(const RenderTexture& source, BlendMode blend) {
    const auto& c = source.content();
    // Without a record of the content, any pixel may matter, so the caller must draw the full
    // frame.
    if (!c.known) return false;
    const Color bg = c.background;
    if (blend == BlendMode::Alpha) return bg.a <= 0;
    // Adding black changes nothing whatever its alpha, while blending black by alpha would darken;
    // hence the looser test here than for Alpha.
    if (blend == BlendMode::Additive) return bg.a <= 0 || (bg.r <= 0 && bg.g <= 0 && bg.b <= 0);
    // A copy replaces every pixel, so even a transparent background counts.
    return false;
}

// Draws the parts `regions` (in destination pixels) of `source` stretched over a destination
// of `dst` pixels, shifted by `offset` pixels.
void DrawRegions(Renderer& r, const RenderTexture& source, Size dst,
                 const std::vector<PixelRect>& regions, Vec2 offset, BlendMode blend, Color tint) {
    if (regions.empty()) return;
    std::vector<RenderVertex> vertices;
    std::vector<int> indices;
    vertices.reserve(regions.size() * 4);
    const float fw = static_cast<float>(dst.w), fh = static_cast<float>(dst.h);
    for (const PixelRect& q : regions) {
        const float x0 = static_cast<float>(q.x0), x1 = static_cast<float>(q.x1);
        const float y0 = static_cast<float>(q.y0), y1 = static_cast<float>(q.y1);
        // Indices count from this quad's first vertex: the second quad has base 4, and its indices
        // become 7, 6, 5, 7, 5, 4.
        const int base = static_cast<int>(vertices.size());
        // Bottom-left, bottom-right, top-right, top-left (y down), as the batcher's quads.
        vertices.push_back({{x0 + offset.x, y1 + offset.y}, tint, {x0 / fw, y1 / fh}});
        vertices.push_back({{x1 + offset.x, y1 + offset.y}, tint, {x1 / fw, y1 / fh}});
        vertices.push_back({{x1 + offset.x, y0 + offset.y}, tint, {x1 / fw, y0 / fh}});
        vertices.push_back({{x0 + offset.x, y0 + offset.y}, tint, {x0 / fw, y0 / fh}});
        for (int i : DrawBatcher::kQuadIndices)
            indices.push_back(base + i);
    }
    r.DrawGeometry(&source, vertices, indices, blend);
}

// What the destination holds after `source` went into it over `regions` (destination pixels).
void NoteDrawn(RenderTexture* destination, const RenderTexture& source, BlendMode blend,
               const std::vector<PixelRect>& regions) {
    if (!destination) return;
    if (blend == BlendMode::None) {
        // A copy: the destination is the source.
        if (source.content().known) {
            // ClearContent comes first so that the regions are recorded on top of the new
            // background and not on top of the old picture's record.
            destination->ClearContent(source.content().background);
            for (const PixelRect& q : regions)
                destination->AddDrawn(q);
        } else {
            // A copy of unknown content is itself unknown; keeping the old record would let later
            // passes skip pixels that now matter.
            destination->ForgetContent();
        }
        return;
    }
    // Adding or blending leaves the earlier picture in place, so the regions join the existing
    // record.
    for (const PixelRect& q : regions)
        destination->AddDrawn(q);
}

// The regions of `source` worth drawing into a destination of `dst` pixels under `blend`.
std::vector<PixelRect> RegionsFor(const RenderTexture& source, Size dst, BlendMode blend) {
    if (OutsideAddsNothing(source, blend)) return source.Regions(dst.w, dst.h);
    return {PixelRect{0, 0, dst.w, dst.h}};
}
}  // namespace

RenderTexture* Graphics::GetTemporary(int width, int height) {
    RenderSystem* rs = System();
    return rs ? &rs->renderTextures().Get(width, height) : nullptr;
}

void Graphics::ReleaseTemporary(RenderTexture* target) {
    // Null is accepted, so the result of a GetTemporary that found no engine can be handed back
    // unchecked.
    if (RenderSystem* rs = System(); rs && target) rs->renderTextures().Release(*target);
}

void Graphics::Blit(const RenderTexture& source, RenderTexture* destination, BlendMode blend,
                    Color tint) {
    RenderSystem* rs = System();
    if (!rs || &source == destination) return;
    Renderer& r = rs->renderer();
    // The destination stays bound on return; nothing here restores the previous target.
    r.SetRenderTarget(destination);
    const Size dst = SizeOf(*rs, destination);
    const auto regions = RegionsFor(source, dst, blend);
    DrawRegions(r, source, dst, regions, {}, blend, tint);
    // A copy draws the full frame, but only the source's own drawn parts are recorded, so that
    // later passes from this destination can still skip the rest.
    if (blend == BlendMode::None)
        NoteDrawn(destination, source, blend, source.Regions(dst.w, dst.h));
    else
        NoteDrawn(destination, source, blend, regions);
}

void Graphics::Blit(const RenderTexture& source, RenderTexture* destination,
                    const Material& material) {
    RenderSystem* rs = System();
    // Tested before any drawing, because the blur pass clears its destination first and would wipe
    // a source that was the same target.
    if (!rs || &source == destination) return;
    Renderer& r = rs->renderer();
    const Size dst = SizeOf(*rs, destination);

    if (material.shader.find("Blur") != std::string::npos) {
        const int s = std::max(1, static_cast<int>(std::lround(material.GetFloat("_Size"))));
        const Color background =
            source.content().known ? source.content().background : Color::black();
        // The taps are added, so they need a known starting colour in place of whatever the target
        // held.
        Clear(destination, background);
        r.SetRenderTarget(destination);
        // Four taps at 0.25 each add up to 1, so the inside of an evenly coloured area keeps its
        // brightness.
        const float w = 1.0f / static_cast<float>(kBlurTaps);
        // Each tap is added over the clear colour, so the picture must add nothing outside
        // what was drawn: black with any alpha (a glow layer) or transparent.
        std::vector<PixelRect> regions = RegionsFor(source, dst, BlendMode::Additive);
        // A tap lands up to s pixels outside the part it copies, and the record made below must
        // cover that spill: with s = 2, a part spanning x from 10 to 20 is noted as 8 to 22.
        for (PixelRect& q : regions)
            q = q.Grown(s).Clipped(dst.w, dst.h);
        const Vec2 offsets[kBlurTaps] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const Vec2 o : offsets)
            DrawRegions(r, source, dst, regions, o * static_cast<float>(s), BlendMode::Additive,
                        {w, w, w, 1});
        NoteDrawn(destination, source, BlendMode::Additive, regions);
        return;
    }

    const bool adds = material.shader.find("Additive") != std::string::npos;
    Blit(source, destination, adds ? BlendMode::Additive : BlendMode::None, material.color());
    const RenderTexture* blend = material.GetRenderTexture("_BlendTex");
    if (!blend || blend == destination) return;
    // GetFloat gives 0 for a name that was not set, which would drop the blend texture, so the
    // default of 1 needs this test.
    float intensity = material.HasProperty("_Intensity") ? material.GetFloat("_Intensity") : 1.0f;
    // A colour can weigh at most 1: a stronger blend is added in several draws.
    for (int i = 0; intensity > 1e-3f && i < 8; ++i, intensity -= 1) {
        const float k = std::min(1.0f, intensity);
        Blit(*blend, destination, BlendMode::Additive, {k, k, k, 1});
    }
}

void Graphics::Clear(RenderTexture* target, Color color) {
    if (RenderSystem* rs = System()) {
        rs->renderer().SetRenderTarget(target);
        rs->renderer().Clear(color);
        if (target) target->ClearContent(color);
    }
}

}  // namespace engine
