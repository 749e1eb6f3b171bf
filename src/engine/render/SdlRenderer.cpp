#include "engine/render/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SoftAdd.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
// Pictures live in SDL in its own 32-bit layout: the software renderer blends or scales a
// picture of any other layout only after converting it, a copy made at every such draw.
constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ARGB8888;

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

Uint8 Byte(float v) {
    return static_cast<Uint8>(Mathf::Clamp01(v) * 255.0f + 0.5f);
}

// The first of the four vertices that indices[t, t + 6) draw as one quad in DrawBatcher's
// order, or -1 when they are not one quad of the first `vertices` vertices.
int QuadBase(const std::vector<int>& indices, size_t t, size_t vertices) {
    const auto& q = DrawBatcher::kQuadIndices;
    const int base = indices[t + 5];
    if (base < 0 || static_cast<size_t>(base) + 3 >= vertices) return -1;
    for (size_t k = 0; k < q.size(); ++k)
        if (indices[t + k] != base + q[k]) return -1;
    return base;
}

// A quad's corners (bottom-left, bottom-right, top-right, top-left) upright on whole pixels.
bool UprightOnWholePixels(const float* p) {
    return p[0] == p[6] && p[2] == p[4] && p[1] == p[3] && p[5] == p[7] &&
           p[0] == std::floor(p[0]) && p[2] == std::floor(p[2]) && p[1] == std::floor(p[1]) &&
           p[5] == std::floor(p[5]);
}

// Texture coordinates that follow the corners unturned and unmirrored.
bool Straight(const float* u) {
    return u[0] == u[6] && u[2] == u[4] && u[1] == u[3] && u[5] == u[7] && u[0] < u[2] &&
           u[7] < u[1];
}

bool OneColour(const int* c) {
    return c[1] == c[0] && c[2] == c[0] && c[3] == c[0];
}

// The texels SDL copies for a straight quad of a `texW` × `texH` picture: its corners'
// coordinates, cut to whole texels.
SDL_Rect TexelsOf(const float* u, float texW, float texH) {
    SDL_Rect src;
    src.x = static_cast<int>(u[6] * texW);
    src.y = static_cast<int>(u[7] * texH);
    src.w = static_cast<int>(u[2] * texW - static_cast<float>(src.x));
    src.h = static_cast<int>(u[1] * texH - static_cast<float>(src.y));
    return src;
}

// The software renderer draws an upright rectangle as a copy whose edges it cuts to whole
// pixels by truncating the left edge and the width apart, which leaves a pixel's gap between
// neighbouring tiles. Rectangles within a hundredth of a pixel of upright get whole-pixel edges,
// so neighbours share theirs (and the copy path takes them). A scaled copy is stretched whole
// before it is cut to the target, so what lies outside the target (a far layer twice the
// screen's width) is cut off first, its texture coordinates with it.
void SnapUprightQuads(std::vector<float>& xy, std::vector<float>& uv,
                      const std::vector<int>& indices, float width, float height) {
    constexpr float kSlack = 0.01f;
    const auto& q = DrawBatcher::kQuadIndices;
    for (size_t t = 0; t + q.size() <= indices.size(); t += q.size()) {
        const int base = QuadBase(indices, t, xy.size() / 2);
        if (base < 0) continue;
        float* p =
            &xy[static_cast<size_t>(base) * 2];  // bottom-left, bottom-right, top-right, top-left
        float* u = &uv[static_cast<size_t>(base) * 2];
        const bool upright = std::fabs(p[1] - p[3]) < kSlack && std::fabs(p[5] - p[7]) < kSlack &&
                             std::fabs(p[2] - p[4]) < kSlack && std::fabs(p[0] - p[6]) < kSlack;
        if (!upright) continue;
        float left = std::round(p[0]), right = std::round(p[2]);
        float bottom = std::round(p[1]), top = std::round(p[7]);
        // Texture coordinates along each edge, for cutting.
        float uL = u[0], uR = u[2], vB = u[1], vT = u[7];
        const auto cut = [](float& a, float& b, float& ta, float& tb, float lo, float hi) {
            // a < b or a > b (a mirrored quad); keep the part within [lo, hi].
            const float from = a, to = b, tFrom = ta, tTo = tb;
            if (std::fabs(to - from) < 1e-6f) return;
            const auto at = [&](float x) {
                return tFrom + (x - from) / (to - from) * (tTo - tFrom);
            };
            const float mn = std::min(from, to), mx = std::max(from, to);
            const float cmn = std::max(mn, lo), cmx = std::min(mx, hi);
            if (cmx <= cmn) return;  // wholly outside: left as it is
            if (from <= to) {
                a = cmn, b = cmx;
            } else {
                a = cmx, b = cmn;
            }
            ta = at(a), tb = at(b);
        };
        cut(left, right, uL, uR, 0, width);
        cut(top, bottom, vT, vB, 0, height);
        p[0] = p[6] = left;
        p[2] = p[4] = right;
        p[1] = p[3] = bottom;
        p[5] = p[7] = top;
        u[0] = u[6] = uL;
        u[2] = u[4] = uR;
        u[1] = u[3] = vB;
        u[5] = u[7] = vT;
    }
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
    SDL_RendererInfo info{};
    r->software_ =
        SDL_GetRendererInfo(r->renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    return r;
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int width, int height,
                                                          std::string* error) {
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                 kPixelFormat);
    if (r->surface_) r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        if (error) *error = std::string("cannot make a software renderer: ") + SDL_GetError();
        return nullptr;
    }
    r->software_ = true;
    return r;
}

SdlRenderer::~SdlRenderer() {
    if (oneDraw_) SDL_DestroyTexture(oneDraw_);
    DropScaledCopies([](const ScaledKey&, const Scaled&) { return true; });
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
        cached.texture = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC,
                                           texture.width(), texture.height());
        if (!cached.texture) {
            Log::Error("cannot make a texture for {}: {}", texture.name, SDL_GetError());
            textures_.erase(texture.id());
            return nullptr;
        }
        cached.width = texture.width();
        cached.height = texture.height();
    }
    const int pitch = texture.width() * 4;
    uploadScratch_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(texture.height()));
    SDL_ConvertPixels(texture.width(), texture.height(), SDL_PIXELFORMAT_RGBA32,
                      texture.appliedPixels().data(), pitch, kPixelFormat, uploadScratch_.data(),
                      pitch);
    SDL_UpdateTexture(cached.texture, nullptr, uploadScratch_.data(), pitch);
    SDL_SetTextureScaleMode(cached.texture, texture.filterMode == FilterMode::Point
                                                ? SDL_ScaleModeNearest
                                                : SDL_ScaleModeLinear);
    cached.version = texture.version();
    return cached.texture;
}

SDL_Texture* SdlRenderer::TargetTexture(const RenderTexture& target) {
    auto it = targets_.find(target.id());
    if (it != targets_.end()) return it->second;
    SDL_Texture* t = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_TARGET,
                                       target.width(), target.height());
    if (!t) {
        Log::Error("cannot make a render target: {}", SDL_GetError());
        return nullptr;
    }
    targets_[target.id()] = t;
    return t;
}

void SdlRenderer::Draw(const Texture2D* picture, SDL_Texture* texture,
                       const std::vector<RenderVertex>& vertices, const std::vector<int>& indices,
                       BlendMode blend) {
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
    if (picture && software_ && picture->filterMode != FilterMode::Point)
        DrawWithScaledCopies(*picture, texture, indices, blend);
    else if (picture || !texture || blend != BlendMode::Additive ||
             !AddTargetDirectly(texture, indices))
        DrawTriangles(texture, indices, blend);
}

bool SdlRenderer::AddTargetDirectly(SDL_Texture* texture, const std::vector<int>& indices) {
    // Only into the in-memory frame, where the pixels are ours to reach, and only as SDL would
    // stretch the target (nearest texels).
    SDL_ScaleMode scale = SDL_ScaleModeLinear;
    int texW = 0, texH = 0;
    if (!software_ || !surface_ || SDL_MUSTLOCK(surface_) || SDL_GetRenderTarget(renderer_) ||
        SDL_GetTextureScaleMode(texture, &scale) != 0 || scale != SDL_ScaleModeNearest ||
        SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH) != 0 ||
        surface_->format->format != kPixelFormat)
        return false;
    const auto& q = DrawBatcher::kQuadIndices;
    if (indices.empty() || indices.size() % q.size() != 0) return false;
    SnapUprightQuads(scratchXY_, scratchUV_, indices, static_cast<float>(surface_->w),
                     static_cast<float>(surface_->h));
    // Every quad upright, unmirrored and of one colour, or SDL draws the whole draw.
    copies_.clear();
    for (size_t t = 0; t < indices.size(); t += q.size()) {
        const int base = QuadBase(indices, t, scratchColor_.size());
        if (base < 0) return false;
        const float* p = &scratchXY_[static_cast<size_t>(base) * 2];
        const float* u = &scratchUV_[static_cast<size_t>(base) * 2];
        const int* c = &scratchColor_[static_cast<size_t>(base)];
        const bool unmirrored = p[0] < p[2] && p[7] < p[1];
        if (!UprightOnWholePixels(p) || !unmirrored || !Straight(u) || !OneColour(c)) return false;
        const SDL_Rect src = TexelsOf(u, static_cast<float>(texW), static_cast<float>(texH));
        const SDL_Rect dst{static_cast<int>(p[0]), static_cast<int>(p[7]),
                           static_cast<int>(p[2] - p[0]), static_cast<int>(p[1] - p[7])};
        if (src.w <= 0 || src.h <= 0 || src.x + src.w > texW || src.y + src.h > texH) return false;
        SDL_Color color;
        std::memcpy(&color, c, sizeof color);
        copies_.push_back({{src.x, src.y, src.w, src.h},
                           {dst.x, dst.y, dst.w, dst.h},
                           static_cast<uint32_t>(color.a) << 24 |
                               static_cast<uint32_t>(color.r) << 16 |
                               static_cast<uint32_t>(color.g) << 8 | color.b});
    }
    // What SDL was asked to draw before lands first.
    SDL_RenderFlush(renderer_);
    for (const TargetCopy& copy : copies_) {
        const SDL_Rect src{copy.src[0], copy.src[1], copy.src[2], copy.src[3]};
        texels_.resize(static_cast<size_t>(src.w) * static_cast<size_t>(src.h));
        SDL_SetRenderTarget(renderer_, texture);
        const bool read =
            SDL_RenderReadPixels(renderer_, &src, kPixelFormat, texels_.data(), src.w * 4) == 0;
        SDL_SetRenderTarget(renderer_, nullptr);
        if (!read) {
            Log::Error("cannot read a render target: {}", SDL_GetError());
            continue;
        }
        const PixelSpan frame{static_cast<uint32_t*>(surface_->pixels), surface_->w, surface_->h,
                              surface_->pitch / 4};
        add_.Add(texels_.data(), src.w, src.h, src.w, frame, copy.dst[0], copy.dst[1], copy.dst[2],
                 copy.dst[3], copy.mod);
    }
    return true;
}

void SdlRenderer::DrawTriangles(SDL_Texture* texture, const std::vector<int>& indices,
                                BlendMode blend) {
    if (indices.empty()) return;
    int targetW = 0, targetH = 0;
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer_))
        SDL_QueryTexture(target, nullptr, nullptr, &targetW, &targetH);
    else
        SDL_GetRendererOutputSize(renderer_, &targetW, &targetH);
    SnapUprightQuads(scratchXY_, scratchUV_, indices, static_cast<float>(targetW),
                     static_cast<float>(targetH));
    if (!texture && FillFlatRects(indices, blend)) return;
    if (texture)
        SDL_SetTextureBlendMode(texture, ToSdl(blend));
    else
        SDL_SetRenderDrawBlendMode(renderer_, ToSdl(blend));
    SDL_RenderGeometryRaw(renderer_, texture, scratchXY_.data(), 2 * sizeof(float),
                          reinterpret_cast<const SDL_Color*>(scratchColor_.data()), sizeof(int),
                          scratchUV_.data(), 2 * sizeof(float),
                          static_cast<int>(scratchColor_.size()), indices.data(),
                          static_cast<int>(indices.size()), sizeof(int));
}

void SdlRenderer::DrawWithScaledCopies(const Texture2D& picture, SDL_Texture* texture,
                                       const std::vector<int>& indices, BlendMode blend) {
    constexpr float kSlack = 0.01f;
    const auto& q = DrawBatcher::kQuadIndices;
    const float texW = static_cast<float>(picture.width());
    const float texH = static_cast<float>(picture.height());
    runIndices_.clear();
    size_t t = 0;
    for (; t + q.size() <= indices.size(); t += q.size()) {
        const auto keep = [&] {
            runIndices_.insert(runIndices_.end(), indices.begin() + static_cast<long>(t),
                               indices.begin() + static_cast<long>(t + q.size()));
        };
        const int base = QuadBase(indices, t, scratchColor_.size());
        if (base < 0) {
            keep();
            continue;
        }
        // bottom-left, bottom-right, top-right, top-left
        const float* p = &scratchXY_[static_cast<size_t>(base) * 2];
        const float* u = &scratchUV_[static_cast<size_t>(base) * 2];
        const int* c = &scratchColor_[static_cast<size_t>(base)];
        const bool upright = std::fabs(p[1] - p[3]) < kSlack && std::fabs(p[5] - p[7]) < kSlack &&
                             std::fabs(p[2] - p[4]) < kSlack && std::fabs(p[0] - p[6]) < kSlack;
        const float left = std::round(p[0]), right = std::round(p[2]);
        const float top = std::round(p[7]), bottom = std::round(p[1]);
        if (!upright || !Straight(u) || !OneColour(c) || !(left < right) || !(top < bottom)) {
            keep();
            continue;
        }
        const SDL_Rect texels = TexelsOf(u, texW, texH);
        const int src[4] = {texels.x, texels.y, texels.w, texels.h};
        const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
        // A copy at its own size costs SDL nothing to stretch.
        SDL_Texture* stretched = src[2] > 0 && src[3] > 0 && (src[2] != w || src[3] != h)
                                     ? ScaledCopy(picture, src, w, h)
                                     : nullptr;
        if (!stretched) {
            keep();
            continue;
        }
        DrawTriangles(texture, runIndices_, blend);
        runIndices_.clear();
        SDL_Color color;
        std::memcpy(&color, c, sizeof color);
        SDL_SetTextureColorMod(stretched, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(stretched, color.a);
        SDL_SetTextureBlendMode(stretched, ToSdl(blend));
        const SDL_Rect part{0, 0, w, h};
        const SDL_Rect dst{static_cast<int>(left), static_cast<int>(top), w, h};
        SDL_RenderCopy(renderer_, stretched, &part, &dst);
    }
    runIndices_.insert(runIndices_.end(), indices.begin() + static_cast<long>(t), indices.end());
    DrawTriangles(texture, runIndices_, blend);
}

bool SdlRenderer::ScaledKey::operator==(const ScaledKey& o) const {
    return texture == o.texture && std::equal(src, src + 4, o.src) && w == o.w && h == o.h;
}

size_t SdlRenderer::ScaledKeyHash::operator()(const ScaledKey& k) const {
    uint64_t h = k.texture * 0x9E3779B97F4A7C15ull;
    for (const int v : {k.src[0], k.src[1], k.src[2], k.src[3], k.w, k.h})
        h = (h ^ static_cast<uint32_t>(v)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

SDL_Texture* SdlRenderer::ScaledCopy(const Texture2D& picture, const int src[4], int dstW,
                                     int dstH) {
    // Enough for every sprite of a few rooms at their sizes on a large screen.
    constexpr size_t kMostBytes = size_t{96} << 20;
    if (src[0] < 0 || src[1] < 0 || src[0] + src[2] > picture.width() ||
        src[1] + src[3] > picture.height())
        return nullptr;
    ScaledKey key{picture.id(), {src[0], src[1], src[2], src[3]}, dstW, dstH};
    Scaled& s = scaled_[key];
    const uint64_t lastFrame = s.lastFrame;
    s.lastFrame = frame_;
    if (s.texture && s.version == picture.version()) return s.texture;
    const size_t bytes = static_cast<size_t>(dstW) * static_cast<size_t>(dstH) * 4;
    // A size seen in one frame only (a zoom under way) is stretched for this draw alone, into
    // one picture reused for every such draw; so is everything once the kept ones fill their
    // share of memory. Either way it comes out as a kept one would, frame after frame.
    const bool keep =
        s.texture || (lastFrame != 0 && lastFrame != frame_ && scaledBytes_ + bytes <= kMostBytes);
    SDL_Texture* into = s.texture;
    if (!keep) {
        if (!oneDraw_ || oneDrawW_ < dstW || oneDrawH_ < dstH) {
            if (oneDraw_) SDL_DestroyTexture(oneDraw_);
            oneDrawW_ = std::max(oneDrawW_, dstW);
            oneDrawH_ = std::max(oneDrawH_, dstH);
            oneDraw_ = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC,
                                         oneDrawW_, oneDrawH_);
            if (!oneDraw_) {
                oneDrawW_ = oneDrawH_ = 0;
                return nullptr;
            }
        }
        into = oneDraw_;
    } else if (!into) {
        into = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC, dstW, dstH);
        if (!into) return nullptr;
        s.texture = into;
        s.bytes = bytes;
        scaledBytes_ += bytes;
    }
    // SDL's own linear stretch, as it makes for a scaled copy; it mixes each byte alike, so
    // stretching before converting to SDL's layout gives the same pixels.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<Color32*>(picture.appliedPixels().data()), picture.width(), picture.height(), 32,
        picture.width() * 4, SDL_PIXELFORMAT_RGBA32);
    stretchScratch_.resize(bytes);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(stretchScratch_.data(), dstW, dstH, 32,
                                                         dstW * 4, SDL_PIXELFORMAT_RGBA32);
    const SDL_Rect srcRect{src[0], src[1], src[2], src[3]};
    const bool stretchedOk = from && to && SDL_SoftStretchLinear(from, &srcRect, to, nullptr) == 0;
    if (from) SDL_FreeSurface(from);
    if (to) SDL_FreeSurface(to);
    if (!stretchedOk) {
        if (s.texture) {
            SDL_DestroyTexture(s.texture);
            scaledBytes_ -= s.bytes;
        }
        scaled_.erase(key);
        return nullptr;
    }
    uploadScratch_.resize(bytes);
    SDL_ConvertPixels(dstW, dstH, SDL_PIXELFORMAT_RGBA32, stretchScratch_.data(), dstW * 4,
                      kPixelFormat, uploadScratch_.data(), dstW * 4);
    const SDL_Rect part{0, 0, dstW, dstH};
    SDL_UpdateTexture(into, &part, uploadScratch_.data(), dstW * 4);
    if (keep) s.version = picture.version();
    return into;
}

size_t SdlRenderer::stretchedCopyCount() const {
    return static_cast<size_t>(std::count_if(scaled_.begin(), scaled_.end(),
                                             [](const auto& e) { return e.second.texture; }));
}

template <typename Drop>
void SdlRenderer::DropScaledCopies(Drop drop) {
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (!drop(it->first, it->second)) {
            ++it;
            continue;
        }
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        scaledBytes_ -= it->second.bytes;
        it = scaled_.erase(it);
    }
}

void SdlRenderer::BeginFrame() {
    ++frame_;
    // A copy not drawn for a second is of something gone from the screen.
    constexpr uint64_t kKeepFrames = 60;
    if (frame_ % 16 == 0)
        DropScaledCopies([this](const ScaledKey&, const Scaled& s) {
            return s.lastFrame + kKeepFrames < frame_;
        });
}

bool SdlRenderer::FillFlatRects(const std::vector<int>& indices, BlendMode blend) {
    // Upright rectangles of one colour each are filled as rectangles: the software renderer
    // fills triangles without a texture pixel by pixel, several times slower. Only when every
    // quad of the draw is one, so the order of the draw is kept.
    const auto& q = DrawBatcher::kQuadIndices;
    if (indices.empty() || indices.size() % q.size() != 0) return false;
    rects_.clear();
    for (size_t t = 0; t < indices.size(); t += q.size()) {
        const int base = QuadBase(indices, t, scratchColor_.size());
        if (base < 0) return false;
        const float* p = &scratchXY_[static_cast<size_t>(base) * 2];
        const int* c = &scratchColor_[static_cast<size_t>(base)];
        if (!UprightOnWholePixels(p) || !OneColour(c)) return false;
        const float x0 = std::min(p[0], p[2]), x1 = std::max(p[0], p[2]);
        const float y0 = std::min(p[1], p[5]), y1 = std::max(p[1], p[5]);
        rects_.push_back({x0, y0, x1 - x0, y1 - y0, c[0]});
    }
    SDL_SetRenderDrawBlendMode(renderer_, ToSdl(blend));
    // A translucent fill of the in-memory frame (the HUD's band) goes through a table of what
    // SDL's blend makes of each byte: the same pixels for a few steps each.
    const bool direct = blend == BlendMode::Alpha && software_ && surface_ &&
                        !SDL_MUSTLOCK(surface_) && surface_->format->format == kPixelFormat &&
                        !SDL_GetRenderTarget(renderer_);
    for (const FlatRect& r : rects_) {
        SDL_Color c;
        std::memcpy(&c, &r.color, sizeof c);
        if (direct && c.a > 0 && c.a < 255 && BlendFillDirectly(r, c)) continue;
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        const SDL_FRect rect{r.x, r.y, r.w, r.h};
        SDL_RenderFillRectF(renderer_, &rect);
    }
    return true;
}

bool SdlRenderer::BlendFillDirectly(const FlatRect& r, SDL_Color c) {
    uint32_t key;
    std::memcpy(&key, &c, sizeof key);
    auto it = fillTables_.find(key);
    if (it == fillTables_.end()) {
        if (fillTables_.size() >= 64) fillTables_.clear();
        // SDL's own blend of this colour over every byte value, in every channel at once.
        std::vector<uint32_t> ramp(256);
        for (uint32_t i = 0; i < 256; ++i)
            ramp[i] = i * 0x01010101u;
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(ramp.data(), 256, 1, 32, 256 * 4, kPixelFormat);
        SDL_Renderer* ramper = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
        const bool made = ramper && SDL_SetRenderDrawBlendMode(ramper, SDL_BLENDMODE_BLEND) == 0 &&
                          SDL_SetRenderDrawColor(ramper, c.r, c.g, c.b, c.a) == 0 &&
                          SDL_RenderFillRect(ramper, nullptr) == 0;
        if (ramper) {
            SDL_RenderFlush(ramper);
            SDL_DestroyRenderer(ramper);
        }
        if (s) SDL_FreeSurface(s);
        if (!made) return false;
        FillTable table;
        for (int ch = 0; ch < 4; ++ch)
            for (size_t i = 0; i < 256; ++i)
                table.bytes[ch][i] = static_cast<uint8_t>(ramp[i] >> (8 * ch));
        it = fillTables_.emplace(key, table).first;
    }
    const FillTable& t = it->second;
    // SDL fills at least a pixel each way.
    const int left = static_cast<int>(r.x), top = static_cast<int>(r.y);
    const int x0 = std::max(0, left), y0 = std::max(0, top);
    const int x1 = std::min(surface_->w, left + std::max(1, static_cast<int>(r.w)));
    const int y1 = std::min(surface_->h, top + std::max(1, static_cast<int>(r.h)));
    if (x0 >= x1 || y0 >= y1) return true;
    // What SDL was asked to draw before lands first.
    SDL_RenderFlush(renderer_);
    for (int y = y0; y < y1; ++y) {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface_->pixels) +
                                        static_cast<std::ptrdiff_t>(y) * surface_->pitch);
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = row[x];
            row[x] = static_cast<uint32_t>(t.bytes[0][p & 0xFF]) |
                     static_cast<uint32_t>(t.bytes[1][(p >> 8) & 0xFF]) << 8 |
                     static_cast<uint32_t>(t.bytes[2][(p >> 16) & 0xFF]) << 16 |
                     static_cast<uint32_t>(t.bytes[3][p >> 24]) << 24;
        }
    }
    return true;
}

void SdlRenderer::DrawGeometry(const Texture2D* texture, const std::vector<RenderVertex>& vertices,
                               const std::vector<int>& indices, BlendMode blend) {
    SDL_Texture* t = nullptr;
    if (texture && !(t = Upload(*texture))) return;
    // Blending an opaque picture drawn at full alpha changes nothing: it is a copy, which the
    // software renderer makes without blending (and, scaled, without an intermediate picture).
    if (blend == BlendMode::Alpha && texture && texture->opaque() &&
        std::all_of(vertices.begin(), vertices.end(),
                    [](const RenderVertex& v) { return Byte(v.color.a) == 255; }))
        blend = BlendMode::None;
    Draw(texture, t, vertices, indices, blend);
}

void SdlRenderer::DrawGeometry(const RenderTexture* texture,
                               const std::vector<RenderVertex>& vertices,
                               const std::vector<int>& indices, BlendMode blend) {
    SDL_Texture* t = nullptr;
    if (texture && !(t = TargetTexture(*texture))) return;
    Draw(nullptr, t, vertices, indices, blend);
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
    if (oneDraw_) SDL_DestroyTexture(oneDraw_);
    oneDraw_ = nullptr;
    oneDrawW_ = oneDrawH_ = 0;
    DropScaledCopies([](const ScaledKey&, const Scaled&) { return true; });
    // The old handles are still SDL's to free; their contents are gone.
    for (auto& [id, t] : textures_)
        SDL_DestroyTexture(t.texture);
    for (auto& [id, t] : targets_)
        SDL_DestroyTexture(t);
    textures_.clear();
    targets_.clear();
}

void SdlRenderer::ForgetTexture(uint64_t textureId) {
    DropScaledCopies(
        [textureId](const ScaledKey& k, const Scaled&) { return k.texture == textureId; });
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
