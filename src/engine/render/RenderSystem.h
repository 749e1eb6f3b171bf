#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTexturePool.h"
#include "engine/scene/Engine.h"

namespace engine {

class Renderer;

class Camera;
class RenderTexture;

/// Draws the frame (the Render hook): every enabled camera in depth order clears (when it
/// asks to) and draws every drawable of its culling mask back to front, each with its own
/// material or the camera's replacement (Camera::SetReplacementShader); a camera with enabled
/// CameraEffects draws into a temporary target that its effects then carry to the output. Screen
/// overlays (Drawable::drawsAfterCameras) follow, once, on top. Then the frame is presented. When a
/// capture is asked for (CaptureOnQuit, CaptureNextFrame), the frame's pixels are read before
/// presenting.
class RenderSystem : public EngineSystem {
public:
    /// The screen size cameras use when there is no renderer to ask.
    static constexpr Vec2 kDefaultScreenSize{1280, 720};

    /// Draws through `renderer`; a null one becomes a NullRenderer.
    explicit RenderSystem(std::unique_ptr<Renderer> renderer = nullptr);
    ~RenderSystem() override;

    /// The back end frames are drawn through.
    Renderer& renderer() { return *renderer_; }
    /// Output size in pixels.
    Vec2 screenSize() const;

    void Render() override;
    void EndOfFrame() override { pool_.EndFrame(); }

    /// Temporary render targets for camera effects.
    RenderTexturePool& renderTextures() { return pool_; }

    /// Keep the pixels of the frame drawn while the engine is quitting (the last frame).
    void CaptureOnQuit(bool on) { captureOnQuit_ = on; }
    /// Draw only the frames whose pixels are kept (a headless run that only wants its last
    /// frame need not draw the others in software).
    void DrawOnlyCaptures(bool on) { drawOnlyCaptures_ = on; }
    /// Keep the pixels of the next frame drawn.
    void CaptureNextFrame() { captureNext_ = true; }
    /// True once a frame's pixels were kept.
    bool hasCapture() const { return captureWidth_ > 0; }
    /// The kept frame as RGBA bytes, top row first.
    const std::vector<uint8_t>& capturedPixels() const { return captured_; }
    /// Size of the kept frame in pixels (0 before a capture).
    int captureWidth() const { return captureWidth_; }
    int captureHeight() const { return captureHeight_; }
    /// Writes the kept frame as a PNG; false (and `error`) when there is none or it can't write.
    bool SaveCapture(const std::filesystem::path& file, std::string* error = nullptr) const;

    /// Quads drawn in the last frame (every camera together).
    size_t lastFrameQuads() const { return lastFrameQuads_; }

private:
    /// `target`: the render target it draws into (null: the output).
    size_t DrawCamera(Camera& camera, RenderTexture* target = nullptr);
    size_t DrawOverlays(Camera& lastCamera);

    std::unique_ptr<Renderer> renderer_;
    RenderTexturePool pool_;
    bool captureOnQuit_ = false, captureNext_ = false, drawOnlyCaptures_ = false;
    std::vector<uint8_t> captured_;
    int captureWidth_ = 0, captureHeight_ = 0;
    size_t lastFrameQuads_ = 0;
};

/// Adds a RenderSystem drawing through `renderer` (a NullRenderer when null) to the engine.
RenderSystem& InstallRendering(Engine& engine, std::unique_ptr<Renderer> renderer = nullptr);

/// Writes RGBA bytes (top row first) as a PNG.
bool WritePng(const std::filesystem::path& file, const uint8_t* rgba, int width, int height,
              std::string* error = nullptr);

}  // namespace engine
