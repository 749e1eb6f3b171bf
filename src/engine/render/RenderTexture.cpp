#include "engine/render/RenderTexture.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

RenderTexture::RenderTexture(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)), id_(NextTextureId()) {}

RenderTexture::~RenderTexture() {
    Renderer::ForgetTextureEverywhere(id_);
}

}  // namespace engine
