#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/render/SoftAdd.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Color;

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
    void BeginFrame() override;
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

    /// Stretched copies of pictures kept for the software renderer (see ScaledCopy).
    size_t stretchedCopyCount() const;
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
    /// `picture` is the engine's texture behind `texture`, when it is one (not a target).
    void Draw(const Texture2D* picture, SDL_Texture* texture,
              const std::vector<RenderVertex>& vertices, const std::vector<int>& indices,
              BlendMode blend);
    /// Draws `indices` (a subset of the draw's triangles) from the scratch arrays through
    /// SDL's geometry path.
    void DrawTriangles(SDL_Texture* texture, const std::vector<int>& indices, BlendMode blend);
    /// Draws the quads of a picture that the software renderer would stretch as copies of
    /// pictures stretched once and kept (see ScaledCopy); the others as triangles.
    void DrawWithScaledCopies(const Texture2D& picture, SDL_Texture* texture,
                              const std::vector<int>& indices, BlendMode blend);
    /// The picture's texels `src` stretched to `dstW` × `dstH` (the top-left part of the
    /// returned picture): kept from the second frame it is asked for, before that made for the
    /// one draw. Null when it cannot be had.
    SDL_Texture* ScaledCopy(const Texture2D& picture, const int src[4], int dstW, int dstH);
    /// Frees the stretched copies for which `drop(key, copy)` holds.
    template <typename Drop>
    void DropScaledCopies(Drop drop);
    /// Adds the quads of a render target straight into the in-memory frame, each as SDL would
    /// copy it, skipping what is black; false, having drawn nothing, where that cannot be done.
    bool AddTargetDirectly(SDL_Texture* texture, const std::vector<int>& indices);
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
    /// Blends `r` of colour `c` straight into the in-memory frame; false, having drawn nothing,
    /// when SDL must.
    bool BlendFillDirectly(const FlatRect& r, SDL_Color c);
    struct FillTable {
        uint8_t bytes[4][256];  // blue, green, red, alpha: what the blend makes of each value
    };
    std::unordered_map<uint32_t, FillTable> fillTables_;  // by packed colour
    std::vector<uint8_t> uploadScratch_;

    // Stretched copies of pictures, for the software renderer: SDL stretches a scaled copy
    // anew at every draw (a blended one into a picture it allocates and frees), the larger
    // part of a frame's cost; a sprite keeps its size on screen from frame to frame.
    bool software_ = false;
    struct ScaledKey {
        uint64_t texture;
        int src[4];  // texels x, y, w, h
        int w, h;    // pixels
        bool operator==(const ScaledKey& o) const;
    };
    struct ScaledKeyHash {
        size_t operator()(const ScaledKey& k) const;
    };
    struct Scaled {
        SDL_Texture* texture = nullptr;  // null: asked for once, not made yet
        uint32_t version = 0;
        uint64_t lastFrame = 0;
        size_t bytes = 0;
    };
    std::unordered_map<ScaledKey, Scaled, ScaledKeyHash> scaled_;
    size_t scaledBytes_ = 0;
    uint64_t frame_ = 0;
    std::vector<int> runIndices_;
    std::vector<uint8_t> stretchScratch_;
    SDL_Texture* oneDraw_ = nullptr;  // stretches not kept
    struct TargetCopy {
        int src[4], dst[4];  // texels, pixels: x, y, w, h
        uint32_t mod;        // 0xAARRGGBB
    };
    std::vector<TargetCopy> copies_;
    std::vector<uint32_t> texels_;
    SoftAdd add_;
    int oneDrawW_ = 0, oneDrawH_ = 0;
};

}  // namespace engine
