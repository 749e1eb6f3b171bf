#include "engine/render/Graphics.h"

#include <string>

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
}  // namespace

RenderTexture* Graphics::GetTemporary(int width, int height) {
    RenderSystem* rs = System();
    return rs ? &rs->renderTextures().Get(width, height) : nullptr;
}

void Graphics::ReleaseTemporary(RenderTexture* target) {
    if (RenderSystem* rs = System(); rs && target) rs->renderTextures().Release(*target);
}

void Graphics::Blit(const RenderTexture& source, RenderTexture* destination, BlendMode blend,
                    Color tint) {
    RenderSystem* rs = System();
    if (!rs || &source == destination) return;
    Renderer& r = rs->renderer();
    r.SetRenderTarget(destination);
    const Vec2 size = destination ? Vec2{static_cast<float>(destination->width()),
                                         static_cast<float>(destination->height())}
                                  : rs->screenSize();
    const std::vector<RenderVertex> quad = {{{0, size.y}, tint, {0, 1}},
                                            {{size.x, size.y}, tint, {1, 1}},
                                            {{size.x, 0}, tint, {1, 0}},
                                            {{0, 0}, tint, {0, 0}}};
    r.DrawGeometry(&source, quad,
                   {DrawBatcher::kQuadIndices.begin(), DrawBatcher::kQuadIndices.end()}, blend);
}

void Graphics::Blit(const RenderTexture& source, RenderTexture* destination,
                    const Material& material) {
    const bool additive = material.shader.find("Additive") != std::string::npos;
    Blit(source, destination, additive ? BlendMode::Additive : BlendMode::None, material.color());
}

void Graphics::Clear(RenderTexture* target, Color color) {
    if (RenderSystem* rs = System()) {
        rs->renderer().SetRenderTarget(target);
        rs->renderer().Clear(color);
    }
}

}  // namespace engine
