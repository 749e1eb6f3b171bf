#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

/// The SDL2 back end: a resizable, high-DPI aware window, or SDL's software renderer drawing
/// into a surface in memory (headless screenshots; needs no display and no video driver).
class SdlRenderer : public Renderer {
public:
    /// Opens a window of `width` × `height` points. Null, with `error` set, when there is no
    /// display or SDL cannot make a window or renderer.
    static std::unique_ptr<SdlRenderer> CreateWindowed(const std::string& title, int width,
                                                       int height, bool fullscreen,
                                                       std::string* error);
    /// A software renderer drawing into a `width` × `height` pixel surface.
    static std::unique_ptr<SdlRenderer> CreateOffscreen(int width, int height, std::string* error);
    ~SdlRenderer() override;

    Vec2 OutputSize() const override;
    Vec2 PixelsPerPoint() const override;
    void Clear(Color color) override;
    void DrawGeometry(const Texture2D* texture, const std::vector<RenderVertex>& vertices,
                      const std::vector<int>& indices, BlendMode blend) override;
    void DrawGeometry(const RenderTexture* texture, const std::vector<RenderVertex>& vertices,
                      const std::vector<int>& indices, BlendMode blend) override;
    void SetRenderTarget(RenderTexture* target) override;
    void Present() override;
    bool presentWaitsForDisplay() const override;
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;
    void ForgetTexture(uint64_t textureId) override;
    void DeviceReset() override;

    /// True for a window, false for the in-memory surface.
    bool windowed() const { return window_ != nullptr; }
    SDL_Window* window() const { return window_; }

private:
    SdlRenderer() = default;
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        uint32_t version = 0;
        int width = 0, height = 0;
    };
    SDL_Texture* Upload(const Texture2D& texture);
    SDL_Texture* TargetTexture(const RenderTexture& target);
    void Draw(SDL_Texture* texture, const std::vector<RenderVertex>& vertices,
              const std::vector<int>& indices, BlendMode blend);
    /// Fills the draw's quads as rectangles when each is upright and of one colour (after
    /// snapping); false, having drawn nothing, otherwise.
    bool FillFlatRects(const std::vector<int>& indices, BlendMode blend);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool ownsVideo_ = false;
    std::unordered_map<uint64_t, CachedTexture> textures_;
    std::unordered_map<uint64_t, SDL_Texture*> targets_;
    std::vector<float> scratchXY_, scratchUV_;
    std::vector<int> scratchColor_;
    struct FlatRect {
        float x, y, w, h;  // pixels
        int color;         // packed SDL_Color
    };
    std::vector<FlatRect> rects_;
    std::vector<uint8_t> uploadScratch_;
};

}  // namespace engine
