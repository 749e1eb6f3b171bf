#include "engine/render/Renderer.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<Renderer*>& LiveRenderers() {
    // Never destroyed: cached textures die at exit, after any renderer, and still ask.
    static auto* live = new std::vector<Renderer*>;
    return *live;
}
}  // namespace

Renderer::Renderer() {
    LiveRenderers().push_back(this);
}

Renderer::~Renderer() {
    std::erase(LiveRenderers(), this);
}

void Renderer::ForgetTextureEverywhere(uint64_t textureId) {
    for (Renderer* r : LiveRenderers())
        r->ForgetTexture(textureId);
}

}  // namespace engine
