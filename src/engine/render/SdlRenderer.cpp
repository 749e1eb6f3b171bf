#include "engine/render/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
SDL_BlendMode ToSdl(BlendMode blend) {
    switch (blend) {
        case BlendMode::Additive:
            return SDL_BLENDMODE_ADD;
        case BlendMode::None:
            return SDL_BLENDMODE_NONE;
        case BlendMode::Alpha:
            break;
    }
    return SDL_BLENDMODE_BLEND;
}

bool IsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

Uint8 Byte(float v) {
    return static_cast<Uint8>(Mathf::Clamp01(v) * 255.0f + 0.5f);
}
}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::CreateWindowed(const std::string& title, int width,
                                                         int height, bool fullscreen,
                                                         std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message + ": " + SDL_GetError();
        return nullptr;
    };
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    // Windows otherwise scales a blurry low-resolution window up on high-DPI screens.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    // A phone's back button is the game's to handle (it pauses or leaves a screen), not a quit.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("no display");
    r->ownsVideo_ = true;
    // With no display SDL falls back to drivers that show nothing; only run on them when the
    // user asked for one by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
        if (error) *error = "no display (SDL found only its \"" + driver + "\" video driver)";
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    r->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, flags);
    if (!r->window_) return fail("cannot open a window");
    r->renderer_ =
        SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r->renderer_) {
        Log::Warning("no accelerated renderer ({}); drawing in software", SDL_GetError());
        r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r->renderer_) return fail("cannot make a renderer");
    r->software_ = IsSoftware(r->renderer_);
    return r;
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int width, int height,
                                                          std::string* error) {
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                 SDL_PIXELFORMAT_RGBA32);
    if (r->surface_) r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        if (error) *error = std::string("cannot make a software renderer: ") + SDL_GetError();
        return nullptr;
    }
    r->software_ = true;
    return r;
}

SdlRenderer::~SdlRenderer() {
    for (auto& [id, t] : textures_)
        SDL_DestroyTexture(t.texture);
    for (auto& [id, t] : targets_)
        SDL_DestroyTexture(t);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (surface_) SDL_FreeSurface(surface_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Vec2 SdlRenderer::OutputSize() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SdlRenderer::PixelsPerPoint() const {
    if (!window_) return {1, 1};
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const Vec2 out = OutputSize();
    return {w > 0 ? out.x / static_cast<float>(w) : 1, h > 0 ? out.y / static_cast<float>(h) : 1};
}

void SdlRenderer::Clear(Color color) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a));
    SDL_RenderClear(renderer_);
}

SDL_Texture* SdlRenderer::Upload(const Texture2D& texture) {
    CachedTexture& cached = textures_[texture.id()];
    if (cached.texture && cached.version == texture.version()) return cached.texture;
    if (cached.texture && (cached.width != texture.width() || cached.height != texture.height())) {
        SDL_DestroyTexture(cached.texture);
        cached.texture = nullptr;
    }
    if (!cached.texture) {
        cached.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              texture.width(), texture.height());
        if (!cached.texture) {
            Log::Error("cannot make a texture for {}: {}", texture.name, SDL_GetError());
            textures_.erase(texture.id());
            return nullptr;
        }
        cached.width = texture.width();
        cached.height = texture.height();
    }
    SDL_UpdateTexture(cached.texture, nullptr, texture.appliedPixels().data(), texture.width() * 4);
    SDL_SetTextureScaleMode(cached.texture, texture.filterMode == FilterMode::Point
                                                ? SDL_ScaleModeNearest
                                                : SDL_ScaleModeLinear);
    cached.version = texture.version();
    return cached.texture;
}

SDL_Texture* SdlRenderer::TargetTexture(const RenderTexture& target) {
    auto it = targets_.find(target.id());
    if (it != targets_.end()) return it->second;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                       target.width(), target.height());
    if (!t) {
        Log::Error("cannot make a render target: {}", SDL_GetError());
        return nullptr;
    }
    targets_[target.id()] = t;
    return t;
}

void SdlRenderer::PrepareRectangles(std::vector<float>& xy, const std::vector<int>& colors,
                                    std::vector<int>& indices) {
    const int n = static_cast<int>(colors.size());
    for (size_t i = 0; i + 6 <= indices.size(); i += 6) {
        const int b = indices[i];
        const std::array<int, 6> quad{b, b + 1, b + 2, b, b + 2, b + 3};
        if (b < 0 || b + 3 >= n || !std::equal(quad.begin(), quad.end(), indices.begin() + i))
            continue;
        const auto x = [&](int v) -> float& { return xy[static_cast<size_t>(v) * 2]; };
        const auto y = [&](int v) -> float& { return xy[static_cast<size_t>(v) * 2 + 1]; };
        // An upright rectangle in one colour: corners 0 and 2 are opposite, so are 1 and 3.
        const bool upright =
            (x(b) == x(b + 1) && x(b + 2) == x(b + 3) && y(b + 1) == y(b + 2) &&
             y(b + 3) == y(b)) ||
            (x(b + 1) == x(b + 2) && x(b + 3) == x(b) && y(b) == y(b + 1) && y(b + 2) == y(b + 3));
        const bool oneColour =
            colors[static_cast<size_t>(b)] == colors[static_cast<size_t>(b) + 1] &&
            colors[static_cast<size_t>(b)] == colors[static_cast<size_t>(b) + 2] &&
            colors[static_cast<size_t>(b)] == colors[static_cast<size_t>(b) + 3];
        if (!upright || !oneColour) continue;
        for (int v = b; v < b + 4; ++v) {
            x(v) = std::round(x(v));
            y(v) = std::round(y(v));
        }
        int topLeft = b, bottomRight = b;
        for (int v = b; v < b + 4; ++v) {
            if (x(v) + y(v) < x(topLeft) + y(topLeft)) topLeft = v;
            if (x(v) + y(v) > x(bottomRight) + y(bottomRight)) bottomRight = v;
        }
        std::array<int, 2> others{};
        int k = 0;
        for (int v = b; v < b + 4 && k < 2; ++v)
            if (v != topLeft && v != bottomRight) others[static_cast<size_t>(k++)] = v;
        if (k != 2) continue;
        const std::array<int, 6> split{others[0],   bottomRight, topLeft,
                                       bottomRight, others[1],   topLeft};
        std::copy(split.begin(), split.end(), indices.begin() + i);
    }
}

void SdlRenderer::Draw(SDL_Texture* texture, const std::vector<RenderVertex>& vertices,
                       const std::vector<int>& indices, BlendMode blend) {
    if (vertices.empty() || indices.empty()) return;
    const size_t n = vertices.size();
    scratchXY_.resize(n * 2);
    scratchUV_.resize(n * 2);
    scratchColor_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const RenderVertex& v = vertices[i];
        scratchXY_[i * 2] = v.position.x;
        scratchXY_[i * 2 + 1] = v.position.y;
        // The software renderer refuses a whole draw for a coordinate a hair outside 0..1.
        scratchUV_[i * 2] = std::clamp(v.uv.x, 0.0f, 1.0f);
        scratchUV_[i * 2 + 1] = std::clamp(v.uv.y, 0.0f, 1.0f);
        const SDL_Color c{Byte(v.color.r), Byte(v.color.g), Byte(v.color.b), Byte(v.color.a)};
        std::memcpy(&scratchColor_[i], &c, sizeof c);
    }
    const std::vector<int>* drawn = &indices;
    if (software_) {
        scratchIndices_ = indices;
        PrepareRectangles(scratchXY_, scratchColor_, scratchIndices_);
        drawn = &scratchIndices_;
    }
    if (texture)
        SDL_SetTextureBlendMode(texture, ToSdl(blend));
    else
        SDL_SetRenderDrawBlendMode(renderer_, ToSdl(blend));
    SDL_RenderGeometryRaw(renderer_, texture, scratchXY_.data(), 2 * sizeof(float),
                          reinterpret_cast<const SDL_Color*>(scratchColor_.data()), sizeof(int),
                          scratchUV_.data(), 2 * sizeof(float), static_cast<int>(n), drawn->data(),
                          static_cast<int>(drawn->size()), sizeof(int));
}

void SdlRenderer::DrawGeometry(const Texture2D* texture, const std::vector<RenderVertex>& vertices,
                               const std::vector<int>& indices, BlendMode blend) {
    SDL_Texture* t = nullptr;
    if (texture && !(t = Upload(*texture))) return;
    Draw(t, vertices, indices, blend);
}

void SdlRenderer::DrawGeometry(const RenderTexture* texture,
                               const std::vector<RenderVertex>& vertices,
                               const std::vector<int>& indices, BlendMode blend) {
    SDL_Texture* t = nullptr;
    if (texture && !(t = TargetTexture(*texture))) return;
    Draw(t, vertices, indices, blend);
}

void SdlRenderer::SetRenderTarget(RenderTexture* target) {
    SDL_SetRenderTarget(renderer_, target ? TargetTexture(*target) : nullptr);
}

void SdlRenderer::Present() {
    if (window_) SDL_RenderPresent(renderer_);
}

bool SdlRenderer::presentWaitsForDisplay() const {
    SDL_RendererInfo info{};
    return window_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
           (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

bool SdlRenderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    int w = 0, h = 0;
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    if (target)
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    else
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w <= 0 || h <= 0) return false;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
        Log::Error("cannot read the frame's pixels: {}", SDL_GetError());
        return false;
    }
    width = w;
    height = h;
    return true;
}

void SdlRenderer::DeviceReset() {
    // The old handles are still SDL's to free; their contents are gone.
    for (auto& [id, t] : textures_)
        SDL_DestroyTexture(t.texture);
    for (auto& [id, t] : targets_)
        SDL_DestroyTexture(t);
    textures_.clear();
    targets_.clear();
}

void SdlRenderer::ForgetTexture(uint64_t textureId) {
    if (auto it = textures_.find(textureId); it != textures_.end()) {
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
    }
    if (auto it = targets_.find(textureId); it != targets_.end()) {
        SDL_DestroyTexture(it->second);
        targets_.erase(it);
    }
}

}  // namespace engine
