/*
 * The frame takes two routes: a reduced copy goes through the blur loop, then the full-size source
 * is drawn with that copy as a material input. Pool targets are held only as long as they are
 * read, and the last goes back at the end.
 */
#include "effects/QuickGlow.h"

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void QuickGlow::Register() {
    engine::ComponentRegistry::Register<QuickGlow>("QuickGlow")
        .Field("BlurMaterial", &QuickGlow::BlurMaterial)
        .Field("AddMaterial", &QuickGlow::AddMaterial)
        .Field("Iterations", &QuickGlow::Iterations)
        .Field("DownRes", &QuickGlow::DownRes)
        .Field("Size", &QuickGlow::Size)
        .Field("Intensity", &QuickGlow::Intensity);
}

void QuickGlow::OnValidate() {
    if (BlurMaterial) BlurMaterial->SetFloat("_Size", Size);
    if (AddMaterial) AddMaterial->SetFloat("_Intensity", Intensity);
}

void QuickGlow::OnRenderImage(engine::RenderTexture& source, engine::RenderTexture* destination) {
    using engine::Graphics;
    // The frame is read where it was drawn: `source` stays ours for the whole call, so a copy
    // of it would only cost a full-frame pass.
    const unsigned shift = static_cast<unsigned>(DownRes) % 32u;
    // A 1920 × 1080 frame with DownRes 2 gives 480 × 270; the modulo above keeps the shift below
    // 32, so 33 acts as 1.
    const int w = source.width() >> shift, h = source.height() >> shift;
    engine::RenderTexture* blurred = Graphics::GetTemporary(w, h);
    if (!blurred) return;
    Graphics::Blit(source, blurred);
    for (int i = 0; i < Iterations; ++i) {
        // A pass cannot read and write the same target, so each one draws into a fresh target.
        engine::RenderTexture* next = Graphics::GetTemporary(w, h);
        if (BlurMaterial)
            Graphics::Blit(*blurred, next, *BlurMaterial);
        else
            Graphics::Blit(*blurred, next);
        // Released once it has been read, so the loop holds at most two targets however many
        // iterations run.
        Graphics::ReleaseTemporary(blurred);
        blurred = next;
    }
    if (AddMaterial) {
        AddMaterial->SetTexture("_BlendTex", blurred);
        Graphics::Blit(source, destination, *AddMaterial);
        // Unbound before the release below, so the material does not go on pointing at a target
        // that is back in the pool.
        AddMaterial->SetTexture("_BlendTex", static_cast<const engine::RenderTexture*>(nullptr));
    } else {
        Graphics::Blit(source, destination);
    }
    Graphics::ReleaseTemporary(blurred);
}

}  // namespace Brambury
