#pragma once
// The drawing back end. SDL2's renderer has no shaders, no depth buffer and no texture wrap, so
// everything the engine draws reaches it as textured triangles already projected to the screen
// and sorted back to front (SDL_RenderGeometry semantics).

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Texture2D;
class RenderTexture;

/// One corner of a triangle, already in output pixels (x right, y down from the top-left, as
/// SDL draws), with a colour that multiplies the texture and texture coordinates in 0..1 (v down
/// from the top row).
struct RenderVertex {
    Vec2 position;
    Color color;
    Vec2 uv;
};

/// How a draw mixes with what is already there.
enum class BlendMode { Alpha, Additive, None };

/// An abstract drawing back end. Textures are engine objects (Texture2D, RenderTexture); a back
/// end makes its own copies on first use and again after each Texture2D::Apply. One back end per
/// engine; all calls from the main thread.
class Renderer {
public:
    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Output size in pixels (the window's drawable size, high-DPI aware, or the target's).
    virtual Vec2 OutputSize() const = 0;
    /// Output pixels per window point (mouse coordinates come in points); 1 without a window.
    virtual Vec2 PixelsPerPoint() const { return {1, 1}; }
    /// Starts a frame (nothing to do for most back ends).
    virtual void BeginFrame() {}
    /// Fills the current target with a colour.
    virtual void Clear(Color color) = 0;
    /// Draws triangles: three indices per triangle into `vertices`. A null texture draws flat
    /// colour. Indices must be in range.
    virtual void DrawGeometry(const Texture2D* texture, const std::vector<RenderVertex>& vertices,
                              const std::vector<int>& indices, BlendMode blend) = 0;
    /// Same, with a render target as the texture.
    virtual void DrawGeometry(const RenderTexture* texture,
                              const std::vector<RenderVertex>& vertices,
                              const std::vector<int>& indices, BlendMode blend) = 0;
    /// Draws into `target` from now on; null goes back to the output.
    virtual void SetRenderTarget(RenderTexture* target) = 0;
    /// Shows the frame (a window swaps buffers; other back ends do nothing).
    virtual void Present() = 0;
    /// True when Present waits for the display's vertical sync (it paces the frame loop).
    virtual bool presentWaitsForDisplay() const { return false; }
    /// Reads the current target as RGBA bytes, top row first; false when it cannot.
    virtual bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) = 0;

    /// The device lost its textures (SDL_RENDER_DEVICE_RESET or SDL_RENDER_TARGETS_RESET, e.g.
    /// an Android app coming back): copies are made again on their next use.
    virtual void DeviceReset() {}
    /// Called by a texture that dies, so back ends drop their copy (by Texture2D::id()).
    virtual void ForgetTexture(uint64_t textureId) = 0;
    /// Tells every live back end that a texture died.
    static void ForgetTextureEverywhere(uint64_t textureId);
};

}  // namespace engine
