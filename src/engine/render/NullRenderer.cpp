/*
 * Stands in for a real back end by counting and recording draw requests instead of drawing them.
 * Both kinds of texture are reduced to an id and go through one recording step, which also notes
 * the current target.
 */
#include "engine/render/NullRenderer.h"

#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace engine {

// Resets the per-frame data only; the last clear colour, the current target and the totals carry
// over.
void NullRenderer::BeginFrame() {
    calls_.clear();
    drawCallCount_ = 0;
    triangleCount_ = 0;
    clears_ = 0;
}

void NullRenderer::Clear(Color color) {
    ++clears_;
    lastClear_ = color;
}

void NullRenderer::Record(uint64_t id, const std::vector<RenderVertex>& vertices,
                          const std::vector<int>& indices, BlendMode blend) {
    ++drawCallCount_;
    triangleCount_ += indices.size() / 3;
    // The counters above run regardless; this switch saves copying the vertices and indices.
    if (recordCalls) calls_.push_back({id, vertices, indices, blend, target_});
}

void NullRenderer::DrawGeometry(const Texture2D* texture, const std::vector<RenderVertex>& vertices,
                                const std::vector<int>& indices, BlendMode blend) {
    Record(texture ? texture->id() : 0, vertices, indices, blend);
}

void NullRenderer::DrawGeometry(const RenderTexture* texture,
                                const std::vector<RenderVertex>& vertices,
                                const std::vector<int>& indices, BlendMode blend) {
    Record(texture ? texture->id() : 0, vertices, indices, blend);
}

void NullRenderer::SetRenderTarget(RenderTexture* target) {
    target_ = target ? target->id() : 0;
}

}  // namespace engine
