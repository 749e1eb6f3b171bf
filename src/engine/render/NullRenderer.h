#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine {

/// A back end that draws nothing and remembers what it was asked to draw, for tests and for
/// headless runs without a screenshot.
class NullRenderer : public Renderer {
public:
    /// One DrawGeometry call as it arrived.
    struct DrawCall {
        /// Texture2D or RenderTexture id; 0 for flat colour.
        uint64_t textureId = 0;
        std::vector<RenderVertex> vertices;
        std::vector<int> indices;
        BlendMode blend = BlendMode::Alpha;
        /// 0 for the output, else the render target's id.
        uint64_t targetId = 0;
        size_t triangles() const { return indices.size() / 3; }
    };

    /// Output size in pixels (default 1280 × 720).
    explicit NullRenderer(Vec2 outputSize = {1280, 720}) : size_(outputSize) {}

    Vec2 OutputSize() const override { return size_; }
    /// Changes the output size (as a resized window would).
    void SetOutputSize(Vec2 size) { size_ = size; }
    /// Forgets the calls of the previous frame.
    void BeginFrame() override;
    void Clear(Color color) override;
    void DrawGeometry(const Texture2D* texture, const std::vector<RenderVertex>& vertices,
                      const std::vector<int>& indices, BlendMode blend) override;
    void DrawGeometry(const RenderTexture* texture, const std::vector<RenderVertex>& vertices,
                      const std::vector<int>& indices, BlendMode blend) override;
    void SetRenderTarget(RenderTexture* target) override;
    void Present() override { ++frames_; }
    /// Always fails: there are no pixels.
    bool ReadPixels(std::vector<uint8_t>&, int&, int&) override { return false; }
    void ForgetTexture(uint64_t) override {}
    void DeviceReset() override { ++deviceResets_; }
    /// DeviceReset calls since this back end was made.
    int deviceResets() const { return deviceResets_; }

    /// The calls since the last BeginFrame (kept only while `recordCalls` is set).
    const std::vector<DrawCall>& calls() const { return calls_; }
    /// DrawGeometry calls since the last BeginFrame (counted even when not recorded).
    size_t drawCallCount() const { return drawCallCount_; }
    /// Triangles since the last BeginFrame.
    size_t triangleCount() const { return triangleCount_; }
    /// Clears since the last BeginFrame.
    int clearCount() const { return clears_; }
    /// The colour of the last Clear.
    Color lastClearColor() const { return lastClear_; }
    /// Frames presented since this back end was made.
    int64_t presentedFrames() const { return frames_; }
    /// Keep a copy of every call (off for benchmarks).
    bool recordCalls = true;

private:
    void Record(uint64_t id, const std::vector<RenderVertex>& vertices,
                const std::vector<int>& indices, BlendMode blend);
    Vec2 size_;
    std::vector<DrawCall> calls_;
    size_t drawCallCount_ = 0, triangleCount_ = 0;
    int clears_ = 0;
    Color lastClear_;
    int64_t frames_ = 0;
    uint64_t target_ = 0;
    int deviceResets_ = 0;
};

}  // namespace engine
